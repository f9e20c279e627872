args: display.qzp qzVerbosity=0 qzTimeLimit=2 qzNbThreads=1
exit: 0
