-- math: sqrt, sin, exp and log of a float in a for loop, summed.
local function main()
  local sqrt, sin, exp, log = math.sqrt, math.sin, math.exp, math.log
  local sum = 0.0
  for i = 1, 1000000 do
    local x = i * 0.000001
    sum = sum + sqrt(x) + sin(x) + exp(x) + log(x)
  end
  print(string.format("math % .10E", sum))
end
main()
