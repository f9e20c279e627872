args: messages.qzp fault=operand
exit: 1
