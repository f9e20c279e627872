args: syntax.qzp
exit: 1
