args: runtime_error.qzp
exit: 1
