args: seed.qzp qzSolutionFile=x.txt
exit: 1
