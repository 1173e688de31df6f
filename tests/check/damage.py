#!/usr/bin/env python3
"""Damages scripts that run clean, the way hands do (a word misspelt, a
token dropped or doubled, a parenthesis lost, an end word left out, a line
deleted), runs each damaged script with the interpreter and with the
checker, and holds the two to each other:

- a damaged script the interpreter ends with a script error: the checker
  should report that very error (message, line and offset);
- one that runs clean: the checker should report no error; where it does,
  the statement is one the run never reached, or the checker is wrong, and
  the cases are listed to be looked at.

usage: damage.py ORLAMEK ORLAMEK_CHECK SCRIPT_DIR... [--count N] [--seed S]
                 [--show N] [--min-recall R]
Prints the figures; exits 1 when the recall is below --min-recall (default 0)
or a clean run draws an error in a statement the run reached.
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

REPORT = re.compile(rb"Interpreter Error on line (\d+) offset (\d+)\r?\nError recieved : ([^\r\n]*)")
WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
TOKEN = re.compile(r"'[^']*'|\"[^\"]*\"|\{[^}]*\}|[A-Za-z_][A-Za-z0-9_]*|\d+(?:\.\d+)?|:=|<=|>=|<>|\S")
KEYWORDS = ["IF", "ELSE", "ENDIF", "WHILE", "WEND", "FOR", "ENDFOR", "TO", "REPEAT", "UNTIL", "RETURN",
            "WRITELN", "WRITE", "GLOBAL", "LOCAL", "ENDVAR", "INTEGER", "STRING", "BEGIN", "CONTINUE"]


def usable(base):
    """A golden case whose script runs clean with no arguments or files of its own (its console
    input, if it has one, goes with it)."""
    for extra in (".args", ".files", ".gen", ".stdin", ".expect"):
        if os.path.exists(base + extra):
            return False
    code_file = base + ".code"
    return not os.path.exists(code_file) or int(open(code_file).read().split()[0]) == 0


def damage(text, rng):
    lines = text.split("\n")
    spots = [(i, m) for i, line in enumerate(lines) for m in TOKEN.finditer(line)
             if not m.group().startswith("{")]
    if not spots:
        return None, None
    i, m = rng.choice(spots)
    line, token = lines[i], m.group()
    kind = rng.randrange(8)
    if kind == 0 and WORD.fullmatch(token) and len(token) > 1:  # a letter changed or dropped
        k = rng.randrange(len(token))
        new = token[:k] + (rng.choice("abcdefghijklmnopqrstuvwxyz") if rng.random() < 0.5 else "") + token[k + 1:]
        what = "misspelt %s as %s" % (token, new)
    elif kind == 1:  # a token dropped
        new = ""
        what = "dropped %s" % token
    elif kind == 2:  # a token doubled
        new = token + " " + token
        what = "doubled %s" % token
    elif kind == 3 and token in "()":  # the other parenthesis
        new = ")" if token == "(" else "("
        what = "turned %s round" % token
    elif kind == 4:  # a line deleted
        del lines[i]
        return "\n".join(lines), "deleted line %d" % (i + 1)
    elif kind == 5:  # a keyword put in
        new = token + " " + rng.choice(KEYWORDS)
        what = "put a keyword after %s" % token
    elif kind == 6 and re.fullmatch(r"\d+", token):  # a number into a word
        new = "N" + token
        what = "turned %s into a word" % token
    elif kind == 7:  # a comma or a quote
        new = token + rng.choice([",", "'", ")", "(", ":", "="])
        what = "put a character after %s" % token
    else:
        return None, None
    lines[i] = line[:m.start()] + new + line[m.end():]
    return "\n".join(lines), "line %d: %s" % (i + 1, what)


def run_interpreter(orlamek, path, folder, console):
    try:
        result = subprocess.run([orlamek, path], cwd=folder, input=console, capture_output=True, timeout=3)
    except subprocess.TimeoutExpired:
        return None
    if result.returncode != 100:
        return ("clean", result.returncode)
    m = REPORT.search(result.stdout)
    if m is None:
        return None
    return ("error", (int(m.group(1)), int(m.group(2)), m.group(3).decode("latin-1")))


def run_checker(check, path, folder):
    result = subprocess.run([check, "--format=json", path], cwd=folder, capture_output=True, timeout=10)
    if result.returncode not in (0, 1):
        return None
    import json
    findings = json.loads(result.stdout)["findings"]
    return [(f["line"], f["column"], f["message"]) for f in findings if f["severity"] == "error"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("orlamek")
    parser.add_argument("check")
    parser.add_argument("dirs", nargs="+")
    parser.add_argument("--count", type=int, default=500)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--show", type=int, default=10)
    parser.add_argument("--min-recall", type=float, default=0.0)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    scripts = []
    for folder in args.dirs:
        for root, dirs, files in os.walk(folder):
            dirs[:] = [d for d in dirs if not d.endswith(".files")]
            scripts += [os.path.join(root, f) for f in files if f.endswith(".olk") and usable(os.path.join(root, f[:-4]))]
    scripts.sort()
    work = tempfile.mkdtemp(prefix="orlamek_damage_")
    caught, missed, clean, flagged, crashes = 0, [], 0, [], []
    tried = 0
    try:
        while tried < args.count:
            source = rng.choice(scripts)
            text = open(source, encoding="latin-1").read()
            damaged, what = damage(text, rng)
            if damaged is None:
                continue
            path = os.path.join(work, "damaged.olk")
            with open(path, "w", encoding="latin-1", newline="") as f:
                f.write(damaged)
            console = open(source[:-4] + ".in", "rb").read() if os.path.exists(source[:-4] + ".in") else b""
            run = run_interpreter(args.orlamek, path, work, console)
            for name in os.listdir(work):
                if name != "damaged.olk":
                    target = os.path.join(work, name)
                    shutil.rmtree(target) if os.path.isdir(target) else os.remove(target)
            if run is None:
                continue
            tried += 1
            errors = run_checker(args.check, path, work)
            label = "%s (%s)" % (os.path.relpath(source), what)
            if errors is None:
                crashes.append(label)
                continue
            if run[0] == "error":
                if run[1] in errors:
                    caught += 1
                else:
                    missed.append("%s: the run reports %s, the checker %s" % (label, run[1], errors))
            elif errors:
                flagged.append("%s: ran clean (exit %d), the checker reports %s" % (label, run[1], errors))
            else:
                clean += 1
    finally:
        shutil.rmtree(work)
    ended = caught + len(missed)
    recall = caught / ended if ended else 1.0
    print("damaged scripts: %d; ended in a script error: %d, of which the checker reports that very error: %d "
          "(%.1f%%); ran clean: %d, of which the checker reports an error: %d; checker failures: %d"
          % (tried, ended, caught, 100 * recall, clean + len(flagged), len(flagged), len(crashes)))
    for title, cases in (("missed", missed), ("errors in clean runs", flagged), ("checker failures", crashes)):
        if cases:
            print("--- %s (first %d of %d)" % (title, min(args.show, len(cases)), len(cases)))
            for case in cases[:args.show]:
                print(case)
    return 1 if recall < args.min_recall or crashes else 0


if __name__ == "__main__":
    sys.exit(main())
