-- A million vector operations on three-field tables: add, scale, subtract, dot.
local function vec(x, y, z) return {x = x, y = y, z = z} end
local function add(a, b) return vec(a.x + b.x, a.y + b.y, a.z + b.z) end
local function sub(a, b) return vec(a.x - b.x, a.y - b.y, a.z - b.z) end
local function scale(a, s) return vec(a.x * s, a.y * s, a.z * s) end
local function dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z end
local v = vec(1.0, 2.0, 3.0)
local w = vec(0.5, 0.25, 0.125)
local acc = vec(0.0, 0.0, 0.0)
local d = 0.0
for i = 1, 250000 do
  acc = add(acc, scale(v, 0.5))
  acc = sub(acc, w)
  d = d + dot(acc, w) * 0.000001
end
print(d > 0.0 and 1 or 0)
