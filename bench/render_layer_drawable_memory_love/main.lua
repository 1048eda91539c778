-- What a sprite and a 42-character text cost in memory in LÖVE, held and
-- drawn as a game holds them: 10,000 sprites (a table with place, angle,
-- scale, tint and frame each, drawn with love.graphics.draw of one 16x16
-- image) and 1,000 texts (love.graphics.newText of DejaVu Sans at 11 pixels,
-- drawn with love.graphics.draw). Each kind is made after a drawn frame of
-- what came before and measured after two drawn frames of it: the growth of
-- the resident set divided by the count. Prints "<sprite bytes> <text bytes>"
-- and quits.
local SPRITES, TEXTS = 10000, 1000
local TEXT = "Line 00: the quick brown fox jumps over it"
local image, font
local sprites, texts = {}, {}
local frame = 0
local base, spriteBytes

local function resident()
  local file = assert(io.open("/proc/self/statm", "r"))
  local _, rss = file:read("*n", "*n")
  file:close()
  return rss * 4096
end

local function settle()
  collectgarbage("collect")
  collectgarbage("collect")
  return resident()
end

function love.load()
  local data = love.image.newImageData(16, 16)
  data:mapPixel(function() return 1, 1, 1, 1 end)
  image = love.graphics.newImage(data)
  local file = assert(io.open("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb"))
  font = love.graphics.newFont(love.filesystem.newFileData(file:read("*a"), "DejaVuSans.ttf"), 11)
  file:close()
end

function love.draw()
  for i = 1, #sprites do
    local s = sprites[i]
    love.graphics.setColor(s.r, s.g, s.b, s.a)
    love.graphics.draw(image, s.x, s.y, s.angle, s.sx, s.sy)
  end
  love.graphics.setColor(1, 1, 1, 1)
  for i = 1, #texts do
    local t = texts[i]
    love.graphics.draw(t.text, t.x, t.y)
  end
  frame = frame + 1
  if frame == 2 then
    base = settle()
    for i = 0, SPRITES - 1 do
      sprites[#sprites + 1] = {x = (i * 37) % 1280, y = (i * 53) % 720, angle = 0, sx = 1, sy = 1,
                               r = (i % 7) / 6, g = (i % 5) / 4, b = (i % 3) / 2, a = 1, frame = 0}
    end
  elseif frame == 4 then
    local now = settle()
    spriteBytes = (now - base) / SPRITES
    base = now
    for i = 0, TEXTS - 1 do
      texts[#texts + 1] = {text = love.graphics.newText(font, TEXT), x = (i * 37) % 1280, y = (i * 53) % 720}
    end
  elseif frame == 6 then
    print(string.format("%.1f %.1f", spriteBytes, (settle() - base) / TEXTS))
    love.event.quit()
  end
end
