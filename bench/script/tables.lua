local t = {}
local sum = 0
for round = 0, 9 do
  for i = 0, 200000 - 1 do t[i] = i + round end
  for i = 0, 200000 - 1 do sum = sum + (t[i] & 15) end
end
local named = { x = 1, y = 2, z = 3 }
for i = 0, 1000000 - 1 do named.x = named.y + named.z; named.y = named.x & 255 end
print(sum + named.x)
