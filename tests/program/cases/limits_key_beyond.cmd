args: limits.qzp qzVerbosity=0 qzTimeLimit=0:5,2:10
exit: 1
