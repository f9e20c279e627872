args:
exit: 0
