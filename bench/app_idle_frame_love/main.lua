-- An empty game: LÖVE clears the window and presents it every frame, at 60
-- frames a second as the game's frame limiter runs (without a vertical sync,
-- under Xvfb, LÖVE's own loop would run uncapped). The loop is LÖVE 11's
-- love.run with a sleep to the next 1/60 s step in place of its 1 ms one.
-- Every 30 frames it prints "frames N", as the game's side does.
local frames = 0
function love.draw()
  frames = frames + 1
  if frames % 30 == 0 then
    io.write("frames ", frames, "\n")
    io.flush()
  end
end

function love.run()
  if love.load then love.load(love.arg.parseGameArguments(arg), arg) end
  if love.timer then love.timer.step() end
  local step = 1 / 60
  local nextTime = love.timer.getTime() + step
  return function()
    if love.event then
      love.event.pump()
      for name, a, b, c, d, e, f in love.event.poll() do
        if name == "quit" then
          if not love.quit or not love.quit() then return a or 0 end
        end
        love.handlers[name](a, b, c, d, e, f)
      end
    end
    local dt = love.timer and love.timer.step() or 0
    if love.update then love.update(dt) end
    if love.graphics and love.graphics.isActive() then
      love.graphics.origin()
      love.graphics.clear(love.graphics.getBackgroundColor())
      if love.draw then love.draw() end
      love.graphics.present()
    end
    local now = love.timer.getTime()
    if nextTime > now then love.timer.sleep(nextTime - now) end
    nextTime = math.max(nextTime + step, now)
  end
end
