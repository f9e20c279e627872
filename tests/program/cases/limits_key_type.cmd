args: limits.qzp qzVerbosity=0 qzTimeLimit=a:1
exit: 1
