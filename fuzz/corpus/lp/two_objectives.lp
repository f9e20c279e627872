minimize
 obj: x + y
st
 c: x >= 1
 d: y >= 1
maximize
 obj2: x
end
