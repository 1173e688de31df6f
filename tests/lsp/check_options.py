#!/usr/bin/env python3
"""The server's command line: what each option prints, where, and the exit
code. usage: check_options.py SERVER"""
import subprocess
import sys

# options, exit code, text on standard output, text on standard error
CASES = [
    (["--version"], 0, "orlamek-lsp ", ""),
    (["--help"], 0, "usage: orlamek-lsp [--stdio]", ""),
    (["--stdio", "--bogus"], 2, "", "unknown option '--bogus'"),
    (["file.olk"], 2, "", "unknown option 'file.olk'"),
    # An editor's own options are taken; the input ends at once.
    (["--stdio", "--clientProcessId=1"], 1, "", ""),
]


def main():
    server = sys.argv[1]
    failed = 0
    for options, code, out, err in CASES:
        run = subprocess.run([server] + options, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                             timeout=10)
        problems = []
        if run.returncode != code:
            problems.append("exit code %d, not %d" % (run.returncode, code))
        if out and out not in run.stdout or not out and run.stdout:
            problems.append("standard output %r" % run.stdout)
        if err and err not in run.stderr:
            problems.append("standard error %r" % run.stderr)
        if problems:
            failed += 1
            print("orlamek-lsp %s: %s" % (" ".join(options), "; ".join(problems)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
