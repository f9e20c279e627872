Minimize
 obj: x + y
Subject To
 c0: 3 y + x = 8
 c1: 3 y + x = 8
Bounds
 0 <= x <= 4
General
 x
End
