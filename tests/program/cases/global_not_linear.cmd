args: global_not_linear.qzp qzAdvancedParams=global:1 qzIterationLimit=200 qzNbThreads=1 qzSeed=1
exit: 0
