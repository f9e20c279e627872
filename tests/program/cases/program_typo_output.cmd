args: program_typo_output.qzp qzIterationLimit=10 qzNbThreads=1 qzVerbosity=0
exit: 1
