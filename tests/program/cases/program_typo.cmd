args: program_typo.qzp qzIterationLimit=10 qzNbThreads=1
exit: 1
