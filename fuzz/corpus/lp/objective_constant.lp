minimize
 obj: x + y + 7
st
 c: x + 3 >= 1
end
