args: limits.qzp qzVerbosity=0 phases=2 qzTimeLimit=0
exit: 0
