NAME T
ROWS
 N obj
 G c
COLUMNS
 x obj 1 c 1
RHS
 R c 1
BOUNDS
 BV B x
 UP B x 3
 LO B x 2
ENDATA
