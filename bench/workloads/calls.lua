-- calls: a three-parameter function called from a for loop, its results summed.
local function mix(a, b, c)
  return (a * 3 + b + c) % 100
end
local function main()
  local total = 0
  for i = 1, 3000000 do
    total = total + mix(i, i % 7, 5)
  end
  print(string.format("calls % .10E", total))
end
main()
