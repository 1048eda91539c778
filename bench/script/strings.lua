local s = ""
local total = 0
for i = 0, 300000 - 1 do
  s = s .. "ab" .. (i & 7)
  if (i & 31) == 31 then s = ""; total = total + 1 end
end
print(total)
print(s)
