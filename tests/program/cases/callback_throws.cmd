args: callback_throws.qzp qzVerbosity=0 qzIterationLimit=10
exit: 1
