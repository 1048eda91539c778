-- The LÖVE side of bench/render_layer_immediate_quads.cpp: a 1280x720 window
-- without vsync, no audio or physics.
function love.conf(t)
  t.window.width = 1280
  t.window.height = 720
  t.window.vsync = 0
  t.modules.audio = false
  t.modules.sound = false
  t.modules.physics = false
  t.modules.joystick = false
end
