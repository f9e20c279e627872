args: advanced.qzp qzAdvancedParams=dumpFile:3
exit: 1
