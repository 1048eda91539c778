-- 50,000 sprites of a 16x16 white image through one SpriteBatch filled afresh
-- every frame (each sprite its place and tint, as the script side's sprite
-- manager writes every sprite's quad each frame), then a page of 200 lines of
-- DejaVu Sans at 11 pixels in four columns of 50, each column printed with
-- love.graphics.print every frame. Arguments: the frames to measure and the
-- number of sprites (50,000; 0 draws the page alone). After the warm-up
-- frames it prints the mean frame time of the measured frames in milliseconds
-- and quits.
local LINES, COLUMNS = 200, 4
local WARM, FRAMES = 5, tonumber(arg[2] or "120")
local N = tonumber(arg[3] or "50000")
local frame, start = 0, 0
local batch, font
local columns = {}

function love.load()
  local data = love.image.newImageData(16, 16)
  data:mapPixel(function() return 1, 1, 1, 1 end)
  batch = love.graphics.newSpriteBatch(love.graphics.newImage(data), math.max(N, 1), "stream")
  local file = assert(io.open("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb"))
  font = love.graphics.newFont(love.filesystem.newFileData(file:read("*a"), "DejaVuSans.ttf"), 11)
  file:close()
  local per = LINES / COLUMNS
  for c = 0, COLUMNS - 1 do
    local lines = {}
    for l = 0, per - 1 do
      lines[#lines + 1] = string.format("Line %03d: the quick brown fox jumps", c * per + l)
    end
    columns[c + 1] = table.concat(lines, "\n")
  end
end

function love.draw()
  batch:clear()
  for i = 0, N - 1 do
    batch:setColor((i % 7) / 6, (i % 5) / 4, (i % 3) / 2, 1)
    batch:add((i * 37) % 1280 - 8, (i * 53) % 720 - 8)
  end
  love.graphics.setColor(1, 1, 1, 1)
  love.graphics.draw(batch)
  love.graphics.setFont(font)
  for c = 1, COLUMNS do
    love.graphics.print(columns[c], 8 + (c - 1) * 320, 8)
  end
  frame = frame + 1
  if frame == WARM then start = love.timer.getTime() end
  if frame == WARM + FRAMES then
    print(string.format("%.4f", (love.timer.getTime() - start) * 1000 / FRAMES))
    love.event.quit()
  end
end
