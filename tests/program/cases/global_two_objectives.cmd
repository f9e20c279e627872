args: global_two_objectives.qzp qzAdvancedParams=global:1 qzIterationLimit=200 qzNbThreads=1 qzSeed=1
exit: 0
