-- hanoi: a recursive procedure with four parameters that counts its moves in a global.
moves = 0
local function hanoi(n, src, dst, via)
  if n > 0 then
    hanoi(n - 1, src, via, dst)
    moves = moves + 1
    hanoi(n - 1, via, dst, src)
  end
end
hanoi(21, 1, 3, 2)
print(string.format("hanoi % .10E", moves))
