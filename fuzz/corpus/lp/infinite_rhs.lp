minimize
 obj: x + y
st
 c: x >= inf
 d: y <= inf
end
