args: messages.qzp fault=mod
exit: 1
