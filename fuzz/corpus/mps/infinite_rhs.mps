NAME T
ROWS
 N obj
 G c
 L d
COLUMNS
 x obj 1 c 1
 x d 1
RHS
 R c 1e400 d 1e400
RANGES
 R d 2
ENDATA
