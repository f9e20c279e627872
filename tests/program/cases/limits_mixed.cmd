args: limits.qzp qzVerbosity=0 qzTimeLimit=10 qzIterationLimit=0:100
exit: 1
