-- The LÖVE side of bench/app_idle_frame.cpp: LÖVE's defaults (vsync on, every
-- module) at the game's 16:9 window size.
function love.conf(t)
  t.window.width = 1280
  t.window.height = 720
end
