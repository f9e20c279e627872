minimize
 obj: x + y
s.t.
 c: x + y >= 1
s.t.5 x >= 2
end
