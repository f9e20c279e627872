args: nested_maps.qzp qzVerbosity=0 qzIterationLimit=10
exit: 0
