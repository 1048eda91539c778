local count = 0
local body = function() count = count + 1 end
local threads = {}
for i = 1, 200000 do threads[i] = coroutine.create(body) end
for i = 1, 200000 do coroutine.resume(threads[i]) end
print(count)
