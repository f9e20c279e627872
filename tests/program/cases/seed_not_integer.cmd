args: seed.qzp qzVerbosity=abc qzSeed=abc
exit: 1
