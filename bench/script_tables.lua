-- The operations of bench_script_tables in Lua 5.4; prints "name ns_per_op".
local N = 10000

local function measure(name, setup, body)
  local state = setup()
  local reps, elapsed = 1, 0
  while true do
    local t0 = os.clock()
    for _ = 1, reps do body(state) end
    elapsed = os.clock() - t0
    if elapsed > 0.5 then break end
    reps = reps * 2
  end
  print(string.format("%s %.3f", name, elapsed * 1e9 / (reps * N)))
end

local keys = {}
for i = 1, N do keys[i] = "key" .. (i - 1) end
local suffixes = {}
for i = 1, N do suffixes[i] = tostring(i - 1) end

measure("IntInsert", function() return nil end, function()
  local t = {}
  for i = 1, N do t[i] = i end
end)

measure("IntLookup", function()
  local t = {}
  for i = 1, N do t[i] = i end
  return t
end, function(t)
  local sum = 0
  for i = 1, N do sum = sum + t[i] end
end)

measure("StringInsert", function() return nil end, function()
  local t = {}
  for i = 1, N do t[keys[i]] = i end
end)

measure("StringLookup", function()
  local t = {}
  for i = 1, N do t[keys[i]] = i end
  return t
end, function(t)
  local sum = 0
  for i = 1, N do sum = sum + t[keys[i]] end
end)

measure("StringIntern", function() return nil end, function()
  local s
  for i = 1, N do s = "key" .. suffixes[i] end
end)
