-- 100,000 coloured vertices (small triangles over the window) set one by one
-- into a stream Mesh and drawn, every frame, as the script side does with
-- PushBack, End and RenderTriangles. After the warm-up frames it prints the
-- mean frame time of the measured frames in milliseconds and quits.
local N = 100000
local WARM, FRAMES = 5, tonumber(arg[2] or "60")
local px, py, cr, cg, cb = {}, {}, {}, {}, {}
for i = 1, N do
  local t = math.floor((i - 1) / 3)
  local corner = (i - 1) % 3
  px[i] = (t * 7) % 320 + (corner == 1 and 4 or 0)
  py[i] = (t * 13) % 180 + (corner == 2 and 4 or 0)
  cr[i], cg[i], cb[i] = (t % 7) / 6, (t % 5) / 4, (t % 3) / 2
end
local mesh = love.graphics.newMesh(N, "triangles", "stream")
local frame, start = 0, 0

function love.draw()
  for i = 1, N do
    mesh:setVertex(i, px[i], py[i], 0, 0, cr[i], cg[i], cb[i], 1)
  end
  love.graphics.draw(mesh)
  frame = frame + 1
  if frame == WARM then start = love.timer.getTime() end
  if frame == WARM + FRAMES then
    print(string.format("%.4f", (love.timer.getTime() - start) * 1000 / FRAMES))
    love.event.quit()
  end
end
