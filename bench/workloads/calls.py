# calls: a three-parameter function called from a for loop, its results summed.
def mix(a, b, c):
    return (a * 3 + b + c) % 100

def main():
    total = 0
    for i in range(1, 3000001):
        total = total + mix(i, i % 7, 5)
    print("calls % .10E" % total)

main()
