#!/usr/bin/env python3
"""One checker case: runs orlamek-check on NAME.olk from the case's folder,
with the options NAME.args holds (one per line), and compares its standard
output with NAME.expected and its exit code with NAME.code (0 without one).
--record writes both from the run instead.

usage: run_case.py ORLAMEK_CHECK CASE_BASE [--record]
"""
import os
import subprocess
import sys


def main():
    check, base = sys.argv[1:3]
    base = os.path.abspath(base)
    folder, name = os.path.split(base)
    args = []
    if os.path.exists(base + ".args"):
        args = [line for line in open(base + ".args").read().splitlines() if line]
    result = subprocess.run([check] + args + [name + ".olk"], cwd=folder, capture_output=True)
    if "--record" in sys.argv:
        open(base + ".expected", "wb").write(result.stdout)
        if result.returncode != 0:
            open(base + ".code", "w").write("%d\n" % result.returncode)
        elif os.path.exists(base + ".code"):
            os.remove(base + ".code")
        return 0
    expected = open(base + ".expected", "rb").read()
    code = int(open(base + ".code").read()) if os.path.exists(base + ".code") else 0
    ok = True
    if result.stdout != expected:
        print("output differs\n--- expected\n%s--- got\n%s" % (expected.decode(errors="replace"),
                                                            result.stdout.decode(errors="replace")))
        ok = False
    if result.returncode != code:
        print("exit code %d, expected %d" % (result.returncode, code))
        ok = False
    if result.stderr:
        print("standard error: " + result.stderr.decode(errors="replace"))
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
