args: seed.qzp qzVerbosity=abc
exit: 1
