NAME T
ROWS
 N obj
 G c
COLUMNS
 x obj 1 c 1
 x c 2
RHS
 R c 1
ENDATA
