args: capitals.QZP qzVerbosity=0
exit: 1
