# collatz: a while loop with if/else inside a for loop, counting the steps to 1.
def main():
    steps = 0
    for i in range(1, 100001):
        n = i
        while n != 1:
            if n % 2 == 0:
                n = n // 2
            else:
                n = 3 * n + 1
            steps = steps + 1
    print("collatz % .10E" % steps)

main()
