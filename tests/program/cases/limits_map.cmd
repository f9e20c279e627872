args: limits.qzp qzVerbosity=0 qzTimeLimit=0:0,1:0 qzIterationLimit=1:100
exit: 0
