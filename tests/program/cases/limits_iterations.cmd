args: limits.qzp qzVerbosity=0 phases=1 qzIterationLimit=50
exit: 0
