-- 20,000 sprites of a 16x16 white image through one SpriteBatch, filled
-- afresh every frame (each sprite its place and tint, as the script side's
-- sprite manager writes every sprite's quad each frame) and drawn with one
-- call. Arguments: the frames to measure and the number of sprites (20,000).
-- After the warm-up frames it prints the mean frame time of the measured
-- frames in milliseconds and quits.
local WARM, FRAMES = 5, tonumber(arg[2] or "120")
local N = tonumber(arg[3] or "20000")
local frame, start = 0, 0
local batch

function love.load()
  local data = love.image.newImageData(16, 16)
  data:mapPixel(function() return 1, 1, 1, 1 end)
  batch = love.graphics.newSpriteBatch(love.graphics.newImage(data), N, "stream")
end

function love.draw()
  batch:clear()
  for i = 0, N - 1 do
    batch:setColor((i % 7) / 6, (i % 5) / 4, (i % 3) / 2, 1)
    batch:add((i * 37) % 1280 - 8, (i * 53) % 720 - 8)
  end
  love.graphics.draw(batch)
  frame = frame + 1
  if frame == WARM then start = love.timer.getTime() end
  if frame == WARM + FRAMES then
    print(string.format("%.4f", (love.timer.getTime() - start) * 1000 / FRAMES))
    love.event.quit()
  end
end
