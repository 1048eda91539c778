-- Sorts 100000 pseudo-random ints with a Lua comparison.
local n = 100000
local a = {}
local x = 12345
-- x = (x * 1103515245 + 12345) mod 2^31, exact in doubles: the multiplier
-- split at 2^16 keeps every product below 2^53.
local lo, hi = 20077, 16838  -- 1103515245 = hi * 65536 + lo
for i = 1, n do
  x = (x * lo % 2147483648 + (x * hi % 32768) * 65536 + 12345) % 2147483648
  a[i] = x % 1000000
end
table.sort(a, function(p, q) return p < q end)
local ok = 1
for i = 2, n do if a[i - 1] > a[i] then ok = 0 end end
print(ok)
print(a[1])
print(a[n])
