args: seed.qzp qzSeed=3 qzVerbosity=0 qzIterationLimit=10
exit: 0
