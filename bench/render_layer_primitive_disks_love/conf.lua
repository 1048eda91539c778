-- The LÖVE side of bench/render_layer_primitive_disks.cpp: a 320x180 window without vsync,
-- no audio or physics.
function love.conf(t)
  t.window.width = 320
  t.window.height = 180
  t.window.vsync = 0
  t.modules.audio = false
  t.modules.sound = false
  t.modules.physics = false
  t.modules.joystick = false
end
