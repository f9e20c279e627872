args: mapfail.qzp
exit: 1
