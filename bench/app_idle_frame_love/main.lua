-- An empty game: LÖVE clears the window and presents it every frame.
function love.draw() end
