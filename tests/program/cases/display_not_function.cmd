args: seed.qzp display=3 qzVerbosity=0
exit: 1
