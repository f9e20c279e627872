args: advanced.qzp qzVerbosity=0 qzIterationLimit=1 qzAdvancedParams=targetingLevel:3,annealingStart:2.5,7:1
exit: 0
