NAME QM
ROWS
 N obj
 G c1
COLUMNS
 x obj 1 c1 1
 y obj 1 c1 1
RHS
 rhs c1 1
BOUNDS
 UP b x 10
QMATRIX
 x x 2
 x y 1
 y x 1
 y y 2
ENDATA
