\ every section of the format
Maximize
 obj: 3 x + 2 y - 4 z + [ x ^ 2 + 4 x * y - 2 z ^ 2 ] / 2 + 7
Subject To
 c1: x + y + z <= 10
 c2: x - y >= -2.5e1
 -3 <= x + z
 c3: 2 x + [ y ^ 2 - x * z ] <= 8
 r: x + y = 4
Bounds
 0 <= x <= 40
 y >= -inf
 -1e30 <= z <= +inf
 w free
 v = 3
 u <= -2
General
 x
Binary
 b
Semi-continuous
 s
End
