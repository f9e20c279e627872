Maximize
 obj: + 6 x0 + 3 x1 + 1 x2
Subject To
 c0: - 5 x0 + 3 x2 >= -5.261
 c1: + 4 x2 + 3 x0 = 21.696
 c2: + 4 x2 + 3 x0 = 21.696
Bounds
 x0 >= 0
 0 <= x1 <= 1
 -10 <= x2 <= 3.65
General
 x1
End
