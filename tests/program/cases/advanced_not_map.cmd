args: seed.qzp qzAdvancedParams=3
exit: 1
