maximize
 obj: 4 x0 + 5 x1 + 7 x2 + 9 x3
subject to
 c: 3 x0 + 4 x1 + 5 x2 + 6 x3 <= 9
binary
 x0 x1 x2 x3
end
