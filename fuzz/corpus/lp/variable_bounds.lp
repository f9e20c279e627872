minimize
 obj: x + y + z
st
 c: x + y >= 1
bounds
 x <= 3
 2.5 <= y <= 2.7
general
 y
binary
 x
semis
 z
end
