args: limits.qzp qzVerbosity=0 qzTimeLimit=0:a
exit: 1
