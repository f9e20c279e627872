NAME T
ROWS
 N obj
 G c
 L d
COLUMNS
 x obj 1 c 1
 y obj 1 c 1
 x d 1
RHS
 R c 1 d 4
ENDATA
