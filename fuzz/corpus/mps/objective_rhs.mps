NAME T
ROWS
 N obj
 G c
COLUMNS
 x obj 1 c 1
RHS
 R c 1 obj 5
ENDATA
