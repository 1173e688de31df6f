-- nested: two nested for loops with an if/else of integer tests and a float sum inside.
local function main()
  local sum = 0.0
  for i = 1, 2800 do
    for j = 1, 2800 do
      if i % 3 == j % 3 then
        sum = sum + 1.5
      else
        sum = sum - 0.25
      end
    end
  end
  print(string.format("nested % .10E", sum))
end
main()
