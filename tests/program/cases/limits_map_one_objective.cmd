args: limits.qzp qzVerbosity=0 phases=3 qzTimeLimit=1:0
exit: 0
