-- 1,000 sprites of a 16x16 white image, each drawn on its own with
-- love.graphics.draw after its own love.graphics.setColor, every frame, alpha
-- blended (LÖVE's default). Arguments: the frames to measure and the number of
-- sprites (1,000). After the warm-up frames it prints the mean frame time of
-- the measured frames in milliseconds and quits.
local WARM, FRAMES = 5, tonumber(arg[2] or "300")
local N = tonumber(arg[3] or "1000")
local frame, start = 0, 0
local image

function love.load()
  local data = love.image.newImageData(16, 16)
  data:mapPixel(function() return 1, 1, 1, 1 end)
  image = love.graphics.newImage(data)
end

function love.draw()
  for i = 0, N - 1 do
    love.graphics.setColor((i % 7) / 6, (i % 5) / 4, (i % 3) / 2, 1)
    love.graphics.draw(image, (i * 37) % 1280 - 8, (i * 53) % 720 - 8)
  end
  frame = frame + 1
  if frame == WARM then start = love.timer.getTime() end
  if frame == WARM + FRAMES then
    print(string.format("%.4f", (love.timer.getTime() - start) * 1000 / FRAMES))
    love.event.quit()
  end
end
