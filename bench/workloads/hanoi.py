# hanoi: a recursive procedure with four parameters that counts its moves in a global.
moves = 0

def hanoi(n, src, dst, via):
    global moves
    if n > 0:
        hanoi(n - 1, src, via, dst)
        moves = moves + 1
        hanoi(n - 1, via, dst, src)

hanoi(21, 1, 3, 2)
print("hanoi % .10E" % moves)
