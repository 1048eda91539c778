local n = 100000
local s
for i = 0, n - 1 do s = "s" .. i end
print(s)
