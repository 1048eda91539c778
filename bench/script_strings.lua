-- The operations of bench_script_strings in Lua 5.4 on the same 1 MB text;
-- prints "name ms_per_op result".
local parts = {}
local size, field, seed = 0, 0, 12345
while size < 1048576 do
  seed = (seed * 1664525 + 1013904223) & 0xFFFFFFFF
  local length = 4 + ((seed >> 16) % 9)
  local chars = {}
  for i = 0, length - 1 do
    chars[#chars + 1] = string.char(97 + (((seed >> (i % 24)) + i * 7) & 0xFFFFFFFF) % 26)
  end
  field = field + 1
  chars[#chars + 1] = (field % 16 == 0) and "\n" or ","
  local piece = table.concat(chars)
  parts[#parts + 1] = piece
  size = size + #piece
end
local text = table.concat(parts)

local function measure(name, body)
  local reps, elapsed, result = 1, 0, nil
  while true do
    local t0 = os.clock()
    for _ = 1, reps do result = body() end
    elapsed = os.clock() - t0
    if elapsed > 1.0 then break end
    reps = reps * 2
  end
  print(string.format("%s %.4f %s", name, elapsed * 1e3 / reps, tostring(result)))
end

local find, sub = string.find, string.sub

measure("Split", function()
  local out, n, start = {}, 0, 1
  while true do
    local at = find(text, ",", start, true)
    if not at then break end
    n = n + 1
    out[n] = sub(text, start, at - 1)
    start = at + 1
  end
  if start <= #text then n = n + 1; out[n] = sub(text, start) end
  return n
end)

-- Split on commas and line breaks with a character-class pattern.
measure("SplitPattern", function()
  local out, n = {}, 0
  for piece in string.gmatch(text, "([^,]*),") do n = n + 1; out[n] = piece end
  return n
end)

measure("FindMiss", function() return find(text, "needle-not-there", 1, true) end)

measure("FindNoCaseMiss", function() return find(string.upper(text), "NEEDLE-NOT-THERE", 1, true) end)

measure("FindAll", function()
  local count, at = 0, find(text, "ab", 1, true)
  while at do count = count + 1; at = find(text, "ab", at + 1, true) end
  return count
end)
