-- bench/script_gc.lua under LÖVE's collector (LuaJIT, its JIT on), one game
-- frame per love.update. Run: love bench/script_gc_love
local resume

function love.load()
  local here = love.filesystem.getSource()
  resume = dofile(here .. "/../script_gc.lua")
end

function love.update()
  if not resume() then love.event.quit() end
end
