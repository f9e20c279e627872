args: seed.qzp qzNbThreads=0
exit: 1
