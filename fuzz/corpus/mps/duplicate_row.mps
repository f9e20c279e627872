NAME T
ROWS
 N obj
 G c
 L c
COLUMNS
 x obj 1 c 1
RHS
 R c 1
ENDATA
