-- The LÖVE side of bench/app_idle_frame.cpp: LÖVE's defaults (every module)
-- in a window of the size the benchmark gives (IDLE_WIDTH x IDLE_HEIGHT,
-- 1280x720 unless given), the same as the game's window.
function love.conf(t)
  t.window.width = tonumber(os.getenv("IDLE_WIDTH") or "") or 1280
  t.window.height = tonumber(os.getenv("IDLE_HEIGHT") or "") or 720
end
