-- The object graph of bench_script_gc under Lua 5.4's collector: a root
-- table of 1000 tables of 1000 small tables. Prints "name milliseconds".
local chunks, perChunk = 1000, 1000

collectgarbage("stop")
root = {}
for c = 1, chunks do
  local chunk = {}
  root[c] = chunk
  for i = 1, perChunk do chunk[i] = { i } end
end
collectgarbage("collect")

local function best(n, f)
  local bestTime = math.huge
  for _ = 1, n do
    local t0 = os.clock()
    f()
    local t = os.clock() - t0
    if t < bestTime then bestTime = t end
  end
  return bestTime
end

collectgarbage("incremental")
print(string.format("FullCollectLive %.3f", best(10, function() collectgarbage("collect") end) * 1e3))

-- One incremental cycle in basic steps, timed one by one.
local longest, total, steps = 0, 0, 0
collectgarbage("collect")
repeat
  local t0 = os.clock()
  local finished = collectgarbage("step", 0)
  local t = os.clock() - t0
  if t > longest then longest = t end
  total = total + t
  steps = steps + 1
until finished
print(string.format("IncrementalCycleSteps %d", steps))
print(string.format("LongestStep %.4f", longest * 1e3))
print(string.format("MeanStep %.4f", total / steps * 1e3))

-- A million dropped tables freed by one full collection.
root = nil
collectgarbage("collect")
local garbageTime = best(5, function()
  collectgarbage("stop")
  for i = 1, chunks * perChunk do local t = {} end
  local t0 = os.clock()
  collectgarbage("collect")
  garbageTimeLast = os.clock() - t0
end)
print(string.format("FullCollectGarbage %.3f", garbageTimeLast * 1e3))

-- Game frames beside a million live objects: each frame makes 20,000 small
-- tables and drops them, under Lua's own incremental collector (as LÖVE runs
-- it). Each frame is timed; memory is what collectgarbage("count") reports,
-- sampled every 1,000 tables. As in bench_script_gc, the first 150 frames
-- (the heap growing to its working size) are timed apart.
root = {}
collectgarbage("stop")
for c = 1, chunks do
  local chunk = {}
  root[c] = chunk
  for i = 1, perChunk do chunk[i] = { i } end
end
collectgarbage("restart")
collectgarbage("incremental")
collectgarbage("collect")
local liveKB = collectgarbage("count")
local peakKB = liveKB
local function frame()
  for i = 0, 19999 do
    local t = { i }
    if i % 1000 == 0 then
      local kb = collectgarbage("count")
      if kb > peakKB then peakKB = kb end
    end
  end
end
local warmLongest = 0
for _ = 1, 150 do
  local t0 = os.clock()
  frame()
  local t = os.clock() - t0
  if t > warmLongest then warmLongest = t end
end
local frameTotal, frameLongest, frames = 0, 0, 300
for _ = 1, frames do
  local t0 = os.clock()
  frame()
  local t = os.clock() - t0
  frameTotal = frameTotal + t
  if t > frameLongest then frameLongest = t end
end
print(string.format("FrameMean %.4f", frameTotal / frames * 1e3))
print(string.format("FrameLongest %.4f", frameLongest * 1e3))
print(string.format("WarmupFrameLongest %.4f", warmLongest * 1e3))
print(string.format("LiveMiB %.2f", liveKB / 1024))
print(string.format("PeakMiB %.2f", peakKB / 1024))
