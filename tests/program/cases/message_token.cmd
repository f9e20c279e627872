args: messages.qzp fault=token
exit: 1
