args: reserved_index.qzp
exit: 1
