minimize
 obj: x + 2 y
st
 c1: x + y >= 1
general
 y
end
