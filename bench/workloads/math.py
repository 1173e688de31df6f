# math: sqrt, sin, exp and log of a float in a for loop, summed.
import math

def main():
    sqrt, sin, exp, log = math.sqrt, math.sin, math.exp, math.log
    total = 0.0
    for i in range(1, 1000001):
        x = i * 0.000001
        total = total + sqrt(x) + sin(x) + exp(x) + log(x)
    print("math % .10E" % total)

main()
