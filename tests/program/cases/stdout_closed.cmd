args: closed.qzp
exit: 1
