args: display.qzp qzVerbosity=0 qzIterationLimit=1000
exit: 0
