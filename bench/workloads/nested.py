# nested: two nested for loops with an if/else of integer tests and a float sum inside.
def main():
    total = 0.0
    for i in range(1, 2801):
        for j in range(1, 2801):
            if i % 3 == j % 3:
                total = total + 1.5
            else:
                total = total - 0.25
    print("nested % .10E" % total)

main()
