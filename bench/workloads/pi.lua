-- pi: the midpoint rule for the integral of 4 / (1 + x^2) over [0, 1].
local function main()
  local n = 3000000
  local h = 1.0 / n
  local sum = 0.0
  for i = 1, n do
    local x = (i - 0.5) * h
    sum = sum + 4.0 / (1.0 + x * x)
  end
  print(string.format("pi % .10E", sum * h))
end
main()
