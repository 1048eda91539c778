local t = {}
local n = 5000000
for i = 0, n - 1 do t[i] = i end
local sum = 0
for i = 0, n - 1 do sum = sum + t[i] % 256 end
print(sum)
local count = 0
for _ in pairs(t) do count = count + 1 end
print(count)
