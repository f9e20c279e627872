NAME          FEATURES
OBJSENSE
    MAX
OBJNAME
    cost
ROWS
 N  cost
 L  lim1
 G  lim2
 E  myeqn
 L  quad
COLUMNS
    MARKER                 'MARKER'                 'INTORG'
    x1        cost         1.0   lim1         1.0
    x1        lim2         1.0
    MARKER                 'MARKER'                 'INTEND'
    x2        cost         2.0   lim1         1.0
    x2        myeqn       -1.0
    x3        cost        -1.0   myeqn        1.0
    x3        quad         1.0
RHS
    RHS       cost        -3.5
    RHS       lim1         4.0   lim2         1.0
    RHS       myeqn        7.0   quad         10
RANGES
    RNG       lim1         2.5   myeqn       -3.0
BOUNDS
 UP BND       x1           4.0
 LO BND       x2          -1.0
 UP BND       x2           1.0
 MI BND       x3
 BV BND       x4
 LI BND       x5           2
 UI BND       x5           9
 FR BND       x6
 PL BND       x7
 FX BND       x8           3.5
QUADOBJ
    x1        x1           2.0
    x1        x2          -1.0
    x2        x2           4.0
QCMATRIX   quad
    x1        x1           1.0
    x2        x3           0.5
    x3        x2           0.5
ENDATA
