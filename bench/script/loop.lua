local s = 0
for i = 0, 200000000 - 1 do s = s + i % 7 end
print(s)
