args: program_qz_names.qzp qzIterationLimit=100 qzNbThreads=1 qzVerbosity=0
exit: 0
