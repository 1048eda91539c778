local counter = { count = 0 }
function counter:add(n) self.count = self.count + n end
function counter:get() return self.count end
local function bump(self, n) self.count = self.count + n end
for i = 0, 15000000 - 1 do counter:add(i % 4) end
for i = 0, 15000000 - 1 do bump(counter, i % 4) end
print(counter:get())
