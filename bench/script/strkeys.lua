local t = {}
local n = 200000
for i = 0, n - 1 do t["k" .. i] = i end
local sum = 0
for i = 0, n - 1 do sum = sum + t["k" .. i] % 256 end
print(sum)
local count = 0
for _ in pairs(t) do count = count + 1 end
print(count)
