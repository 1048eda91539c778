-- The frame of bench/render_layer_vafont.cpp in LOVE: 2,000 glyphs (20 lines
-- of 100 characters, the first character of each line counting the frame) of
-- DejaVu Sans printed with love.graphics.print every frame. Prints the mean
-- frame time (wall clock) of 2,000 frames after 100 to warm up, then quits.
-- Run: xvfb-run love bench/render_layer_vafont_love
local lines, columns = 20, 100
local texts = {}
local font
local frame, started = 0, nil
local warmup, measured = 100, 2000

local function frameText(f)
  local out = {}
  for line = 0, lines - 1 do
    local chars = {}
    for c = 0, columns - 1 do
      chars[#chars + 1] = string.char(33 + (line * 7 + c + (c == 0 and f or 0)) % 90)
    end
    out[#out + 1] = table.concat(chars)
  end
  return table.concat(out, "\n")
end

function love.load()
  -- LOVE's own file system reads only its folders: the font comes through Lua.
  local file = assert(io.open("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb"))
  font = love.graphics.newFont(love.filesystem.newFileData(file:read("*a"), "DejaVuSans.ttf"), 12)
  file:close()
  love.graphics.setFont(font)
  for i = 0, 9 do texts[i] = frameText(i) end
end

function love.draw()
  love.graphics.print(texts[frame % 10], 10, 10)
end

function love.update()
  frame = frame + 1
  if frame == warmup then started = love.timer.getTime() end
  if frame == warmup + measured then
    print(string.format("LOVE print of %d glyphs: %.3f ms a frame (wall clock)", lines * columns,
                        (love.timer.getTime() - started) * 1000 / measured))
    love.event.quit()
  end
end
