args: messages.qzp fault=nested
exit: 1
