args: native_frame.qzp qzVerbosity=0
exit: 1
