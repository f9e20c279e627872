args: messages.qzp fault=data
exit: 1
