-- Sorts 100000 pseudo-random ints with a Lua comparison.
local n = 100000
local a = {}
local x = 12345
for i = 1, n do x = (x * 1103515245 + 12345) & 0x7fffffff; a[i] = x % 1000000 end
table.sort(a, function(p, q) return p < q end)
local ok = 1
for i = 2, n do if a[i - 1] > a[i] then ok = 0 end end
print(ok)
print(a[1])
print(a[n])
