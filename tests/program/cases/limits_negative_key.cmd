args: limits.qzp qzVerbosity=0 qzIterationLimit=-1:5
exit: 1
