local counter = { count = 0 }
function counter:add(n) self.count = self.count + n end
function counter:get() return self.count end
for i = 0, 3000000 - 1 do counter:add(i & 3) end
print(counter:get())
