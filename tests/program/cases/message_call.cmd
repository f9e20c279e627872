args: messages.qzp fault=call
exit: 1
