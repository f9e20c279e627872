args: seed.qzp qzTimelimit=1
exit: 1
