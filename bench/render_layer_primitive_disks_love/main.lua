-- 1,000 filled circles of 32 segments over the window, each in its own
-- colour, drawn every frame as the script side draws its 1,000 primitive
-- disks. After the warm-up frames it prints the mean frame time of the
-- measured frames in milliseconds and quits.
local N = 1000
local WARM, FRAMES = 5, tonumber(arg[2] or "120")
local frame, start = 0, 0

function love.draw()
  for i = 0, N - 1 do
    love.graphics.setColor((i % 7) / 6, (i % 5) / 4, (i % 3) / 2, 1)
    love.graphics.circle("fill", (i * 7) % 320, (i * 13) % 180, 6, 32)
  end
  frame = frame + 1
  if frame == WARM then start = love.timer.getTime() end
  if frame == WARM + FRAMES then
    print(string.format("%.4f", (love.timer.getTime() - start) * 1000 / FRAMES))
    love.event.quit()
  end
end
