-- The object graphs and game frames of bench_script_gc under a Lua collector:
-- Lua 5.4 (lua5.4 bench/script_gc.lua), LuaJIT (luajit -joff ...) and LÖVE
-- (love bench/script_gc_love, which runs the same program one game frame per
-- love.update). Prints "name value" lines, times in milliseconds.
--
-- Live graphs of a million objects, as bench_script_gc builds them:
--   tables  a root table of 1000 tables of 1000 small tables
--   big     one table of a million small tables
--   list    a linked list of a million nodes { next = ..., v = i }
local N = 1000000
local chunks, perChunk = 1000, 1000
local shapes = { "tables", "big", "list" }
local setIncremental = function() pcall(collectgarbage, "incremental") end
local clock = os.clock

local function build(shape)
  if shape == "tables" then
    local root = {}
    for c = 1, chunks do
      local chunk = {}
      root[c] = chunk
      for i = 1, perChunk do chunk[i] = { i } end
    end
    return root
  elseif shape == "big" then
    local root = {}
    for i = 1, N do root[i] = { i } end
    return root
  else
    local head = nil
    for i = 1, N do head = { next = head, v = i } end
    return { head = head }
  end
end

local function best(n, f)
  local bestTime = math.huge
  for _ = 1, n do
    local t0 = clock()
    f()
    local t = clock() - t0
    if t < bestTime then bestTime = t end
  end
  return bestTime
end

-- The program; yields at the end of every game frame (under LÖVE each
-- resume is one love.update).
local function program()
  setIncremental()
  for _, shape in ipairs(shapes) do
    -- Building the graph with the collector running, as a game loads.
    collectgarbage("collect")
    local base = collectgarbage("count")
    local peakKB = base
    collectgarbage("restart")
    local t0 = clock()
    root = build(shape)
    local buildTime = clock() - t0
    peakKB = math.max(peakKB, collectgarbage("count"))
    print(string.format("%s.Build %.3f", shape, buildTime * 1e3))

    -- Whole incremental cycles in basic steps, timed one by one.
    collectgarbage("collect")
    local longest, total, steps = 0, 0, 0
    for _ = 1, 2 do
      repeat
        local s0 = clock()
        local finished = collectgarbage("step", 0)
        local t = clock() - s0
        if t > longest then longest = t end
        total = total + t
        steps = steps + 1
      until finished
    end
    print(string.format("%s.LongestStep %.4f", shape, longest * 1e3))
    print(string.format("%s.MeanStep %.5f", shape, total / steps * 1e3))
    print(string.format("%s.StepsPerCycle %d", shape, steps / 2))
    print(string.format("%s.FullCollectLive %.3f", shape, best(3, function() collectgarbage("collect") end) * 1e3))

    -- Game frames beside the live graph: each makes 20,000 small tables
    -- that live for 256 more (a ring of slots), under the collector's own
    -- pacing. Memory is collectgarbage("count"), sampled every 1,000 tables.
    -- The first 150 frames (the heap growing to its working size) are timed
    -- apart.
    collectgarbage("collect")
    local liveKB = collectgarbage("count") - base
    local ring = {}
    local function frame()
      for i = 0, 19999 do
        ring[i % 256] = { i }
        if i % 1000 == 0 then
          local kb = collectgarbage("count")
          if kb > peakKB then peakKB = kb end
        end
      end
    end
    local warmLongest = 0
    for _ = 1, 150 do
      local f0 = clock()
      frame()
      local t = clock() - f0
      if t > warmLongest then warmLongest = t end
      coroutine.yield()
    end
    local frameTotal, frameLongest, frames = 0, 0, 300
    for _ = 1, frames do
      local f0 = clock()
      frame()
      local t = clock() - f0
      frameTotal = frameTotal + t
      if t > frameLongest then frameLongest = t end
      coroutine.yield()
    end
    print(string.format("%s.FrameMean %.4f", shape, frameTotal / frames * 1e3))
    print(string.format("%s.FrameLongest %.4f", shape, frameLongest * 1e3))
    print(string.format("%s.WarmupFrameLongest %.4f", shape, warmLongest * 1e3))
    print(string.format("%s.LiveMiB %.2f", shape, liveKB / 1024))
    print(string.format("%s.PeakMiB %.2f", shape, (peakKB - base) / 1024))
    root = nil
    ring = nil
  end

  -- A million dropped tables freed by one full collection.
  collectgarbage("collect")
  local garbageTime = math.huge
  for _ = 1, 3 do
    collectgarbage("stop")
    local sink = {}
    for _ = 1, N do sink[1] = {} end
    local t0 = clock()
    collectgarbage("collect")
    garbageTime = math.min(garbageTime, clock() - t0)
  end
  collectgarbage("restart")
  print(string.format("FullCollectGarbage %.3f", garbageTime * 1e3))
end

local co = coroutine.create(program)
local function resume()
  local ok, err = coroutine.resume(co)
  if not ok then error(err) end
  return coroutine.status(co) ~= "dead"
end

if love then
  return resume
end
while resume() do end
