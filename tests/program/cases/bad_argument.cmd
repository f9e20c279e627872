args: seed.qzp justaword
exit: 1
