-- The reference of bench_app_frame: 1000 coroutines resumed once each per
-- frame, as many frames as asked; prints the best CPU microseconds a frame.
local threads, frames = 1000, tonumber(arg[1] or "2000")
local cos = {}
for i = 1, threads do
  cos[i] = coroutine.create(function() while true do coroutine.yield() end end)
end
local best = math.huge
for _ = 1, 5 do
  local t0 = os.clock()
  for _ = 1, frames do
    for i = 1, threads do coroutine.resume(cos[i]) end
  end
  local t = (os.clock() - t0) / frames * 1e6
  if t < best then best = t end
end
print(string.format("%.3f", best))
