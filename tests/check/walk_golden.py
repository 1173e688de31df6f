#!/usr/bin/env python3
"""Runs orlamek-check over every golden script and shipped example and holds
its errors to what the interpreter did: a script that ran without a script
error draws no error; one that ended in a script error draws that very error
(message, line and offset) unless the error depends on values, which the
list beside this file names, each with why.

usage: walk_golden.py ORLAMEK_CHECK SCRIPTS_DIR EXAMPLES_DIR [--verbose]
"""
import json
import os
import re
import subprocess
import sys

REPORT = re.compile(rb"Interpreter Error on line (\d+) offset (\d+)\r?\nError recieved : ([^\r\n]*)")
UNIX_REPORT = re.compile(rb"^[^\n:]+:(\d+):(\d+): error: ([^\n]*)$", re.M)


def expected_error(base):
    """The script error the interpreter reported, or None."""
    code_file = base + ".code"
    code = int(open(code_file).read().split()[0]) if os.path.exists(code_file) else 0
    if code != 100:
        return None
    out_file = base + ".out"
    out = open(out_file, "rb").read() if os.path.exists(out_file) else b""
    m = REPORT.search(out) or UNIX_REPORT.search(out)
    if m is None:
        err_file = base + ".err"
        if os.path.exists(err_file):
            m = UNIX_REPORT.search(open(err_file, "rb").read())
    if m is None:
        return None
    return (int(m.group(1)), int(m.group(2)), m.group(3).decode("latin-1"))


def main():
    check, scripts, examples = sys.argv[1:4]
    verbose = "--verbose" in sys.argv
    here = os.path.dirname(os.path.abspath(__file__))
    exempt = {}
    for line in open(os.path.join(here, "value_dependent_errors.txt")):
        line = line.strip()
        if line and not line.startswith("#"):
            name, _, why = line.partition(" ")
            exempt[name] = why
    cases = []
    for root, dirs, files in os.walk(scripts):
        dirs[:] = [d for d in dirs if not d.endswith(".files")]
        for f in files:
            if f.endswith(".olk"):
                cases.append(os.path.join(root, f[:-4]))
    for f in os.listdir(examples):
        if f.endswith(".olk"):
            cases.append(os.path.join(examples, f[:-4]))
    failures = []
    counts = {"clean": 0, "caught": 0, "exempt": 0}
    for base in sorted(cases):
        name = os.path.relpath(base, scripts) if base.startswith(scripts) else "examples/" + os.path.basename(base)
        expected = expected_error(base)
        result = subprocess.run([check, "--format=json", base + ".olk"], capture_output=True)
        findings = json.loads(result.stdout)["findings"]
        errors = [(f["line"], f["column"], f["message"]) for f in findings if f["severity"] == "error"]
        if expected is None:
            if errors and name not in exempt:
                failures.append("%s: ran clean, but the checker reports %s" % (name, errors))
            elif errors:
                counts["exempt"] += 1
            else:
                counts["clean"] += 1
        elif expected in errors:
            counts["caught"] += 1
            if name in exempt:
                failures.append("%s: listed as value-dependent, but the checker finds it" % name)
        elif name in exempt:
            counts["exempt"] += 1
            if errors:
                failures.append("%s: ends in %s, but the checker reports %s" % (name, expected, errors))
        else:
            failures.append("%s: the interpreter reports %s, the checker %s" % (name, expected, errors))
        if verbose:
            print(name, expected, errors)
    print("clean scripts without an error: %(clean)d; script errors found: %(caught)d; "
          "value-dependent errors left to runs: %(exempt)d" % counts)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
