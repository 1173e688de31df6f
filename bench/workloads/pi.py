# pi: the midpoint rule for the integral of 4 / (1 + x^2) over [0, 1].
def main():
    n = 3000000
    h = 1.0 / n
    total = 0.0
    for i in range(1, n + 1):
        x = (i - 0.5) * h
        total = total + 4.0 / (1.0 + x * x)
    print("pi % .10E" % (total * h))

main()
