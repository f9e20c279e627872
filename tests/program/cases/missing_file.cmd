args: no_such_file.qzp
exit: 1
