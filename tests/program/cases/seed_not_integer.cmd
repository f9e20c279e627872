args: seed.qzp qzSeed=abc
exit: 1
