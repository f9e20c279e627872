args: solution_file_late.qzp qzIterationLimit=10
exit: 1
