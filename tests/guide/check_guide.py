#!/usr/bin/env python3
"""Checks that the language guide and its golden cases agree.

Every fenced ```olk block of the guide is a complete example script whose
first line is the remark

    { guide: NAME }                   (the run ends with exit code 0)
    { guide: NAME, exit code N }      (the run ends with exit code N)

and each such block is followed by

    an optional ```input block: the standard input of the run, and
    a ```text block: the program output of the run (everything after the
                     banner's "Interpreting ..." line).

The golden case tests/scripts/guide/NAME.* must hold the same:

    NAME.olk   the block's lines, each ended by LF (the .olk files use LF,
               like the guide itself), byte for byte
    NAME.in    the input block's lines, each ended by LF; present exactly
               when the guide shows an input block
    NAME.out   the banner for NAME.olk followed by the text block's lines,
               each ended by CR LF (the interpreter ends every line with
               CR LF); an output whose last line has no line end is shown
               as that line, without anything after it
    NAME.code  N, present exactly when N is not 0

Every file in the case folder must belong to a case that the guide shows.
The golden runner checks that the interpreter really produces NAME.out and
NAME.code; this script checks that the guide shows what those files say.

Usage: check_guide.py GUIDE.md CASE_DIR
       check_guide.py --self-test
"""

import os
import re
import shutil
import sys
import tempfile

BANNER = (
    "\r\nORLAMEK V1.0, Pascal Like Interpreter\r\n"
    "Development Modification Level : 003c, Date : May., 11, 1994.\r\n"
    "\r\n"
)
CASE_REMARK = re.compile(r"^\{ guide: ([a-z0-9_]+)(?:, exit code ([0-9]+))? \}$")
FENCE = re.compile(r"^```([A-Za-z0-9_-]*)\s*$")
CASE_FILE = re.compile(r"^([a-z0-9_]+)\.(olk|out|code|in)$")


class Block:
    def __init__(self, info, lines, line_no):
        self.info = info
        self.lines = lines
        self.line_no = line_no  # line of the opening fence, 1-based


def read_blocks(text):
    """The fenced blocks of a Markdown text, in order."""
    blocks = []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        match = FENCE.match(lines[i])
        if not match:
            i += 1
            continue
        start = i
        i += 1
        body = []
        while i < len(lines) and lines[i].rstrip() != "```":
            body.append(lines[i])
            i += 1
        if i == len(lines):
            raise ValueError(f"line {start + 1}: code block is never closed")
        blocks.append(Block(match.group(1), body, start + 1))
        i += 1
    return blocks


def joined(lines, end):
    return "".join(line + end for line in lines)


def first_difference(expected, actual):
    for index, (a, b) in enumerate(zip(expected, actual)):
        if a != b:
            return f"first difference at byte {index}: expected {expected[index:index + 40]!r}, found {actual[index:index + 40]!r}"
    return f"lengths differ: expected {len(expected)} bytes, found {len(actual)}"


def read_bytes(path):
    with open(path, "rb") as handle:
        return handle.read().decode("latin-1")


def check(guide_path, case_dir):
    """Returns the list of disagreements (empty when guide and cases agree)."""
    problems = []
    guide = read_bytes(guide_path)
    if "\r" in guide:
        return [f"{guide_path}: the guide must use LF line ends"]
    try:
        blocks = read_blocks(guide)
    except ValueError as error:
        return [f"{guide_path}: {error}"]

    shown = {}
    index = 0
    while index < len(blocks):
        block = blocks[index]
        index += 1
        if block.info != "olk":
            continue
        where = f"{guide_path}:{block.line_no}"
        match = CASE_REMARK.match(block.lines[0]) if block.lines else None
        if not match:
            problems.append(f"{where}: an olk block must begin with '{{ guide: NAME }}' or '{{ guide: NAME, exit code N }}'")
            continue
        name, code = match.group(1), int(match.group(2) or "0")
        if name in shown:
            problems.append(f"{where}: case {name} is shown twice")
            continue
        input_block = None
        if index < len(blocks) and blocks[index].info == "input":
            input_block = blocks[index]
            index += 1
        if index >= len(blocks) or blocks[index].info != "text":
            problems.append(f"{where}: case {name} needs a text block with its output right after it")
            continue
        output_block = blocks[index]
        index += 1
        shown[name] = True
        base = os.path.join(case_dir, name)

        # The script.
        if not os.path.isfile(base + ".olk"):
            problems.append(f"{where}: {base}.olk does not exist")
            continue
        script = read_bytes(base + ".olk")
        expected = joined(block.lines, "\n")
        if script != expected:
            problems.append(f"{where}: {name}.olk differs from the guide ({first_difference(expected, script)})")

        # The input.
        has_input = os.path.isfile(base + ".in")
        if input_block is None and has_input:
            problems.append(f"{where}: {name}.in exists but the guide shows no input block")
        elif input_block is not None and not has_input:
            problems.append(f"{where}: the guide shows an input block but {name}.in does not exist")
        elif input_block is not None:
            stdin = read_bytes(base + ".in")
            expected = joined(input_block.lines, "\n")
            if stdin != expected:
                problems.append(f"{where}: {name}.in differs from the guide ({first_difference(expected, stdin)})")

        # The output.
        out = read_bytes(base + ".out") if os.path.isfile(base + ".out") else ""
        banner = BANNER + f"Interpreting {name}.olk\r\n"
        if not out.startswith(banner):
            problems.append(f"{where}: {name}.out does not begin with the banner for {name}.olk")
        else:
            output = out[len(banner):]
            expected = joined(output_block.lines, "\r\n")
            if output != expected and not (output_block.lines and not output.endswith("\r\n") and output == expected[:-2]):
                problems.append(f"{where}: the output shown differs from {name}.out ({first_difference(expected, output)})")

        # The exit code.
        actual_code = 0
        if os.path.isfile(base + ".code"):
            text = read_bytes(base + ".code").strip()
            actual_code = int(text) if text.isdigit() else -1
            if actual_code == 0:
                problems.append(f"{where}: {name}.code holds 0; leave the file out instead")
        if actual_code != code:
            problems.append(f"{where}: the guide names exit code {code}, {name}.code says {actual_code}")

    if not shown:
        problems.append(f"{guide_path}: no example case found")

    # Every file of the case folder belongs to a case the guide shows.
    for entry in sorted(os.listdir(case_dir)):
        match = CASE_FILE.match(entry)
        if not match:
            problems.append(f"{os.path.join(case_dir, entry)}: not a file of a guide case")
        elif match.group(1) not in shown:
            problems.append(f"{os.path.join(case_dir, entry)}: case {match.group(1)} is not shown in the guide")
    return problems


def self_test():
    """Builds a tiny guide and its cases, then spoils them one way at a time:
    each spoiled copy must be caught, and the clean one must pass."""
    guide = (
        "# Guide\n\n```olk\n{ guide: one }\nPROCEDURE Main\n  WRITELN('hi')\nENDPROC\n```\n\n"
        "```text\nhi\n```\n\n"
        "```olk\n{ guide: two, exit code 200 }\nPROCEDURE Main\n  READLN(X)\nENDPROC\n```\n\n"
        "```input\n5\n```\n\n```text\nRuntime error 200 at line 3 offset 11.\n```\n"
    )

    def banner(name):
        return BANNER + f"Interpreting {name}.olk\r\n"

    files = {
        "one.olk": "{ guide: one }\nPROCEDURE Main\n  WRITELN('hi')\nENDPROC\n",
        "one.out": banner("one") + "hi\r\n",
        "two.olk": "{ guide: two, exit code 200 }\nPROCEDURE Main\n  READLN(X)\nENDPROC\n",
        "two.in": "5\n",
        "two.out": banner("two") + "Runtime error 200 at line 3 offset 11.\r\n",
        "two.code": "200\n",
    }
    spoilers = {
        "script differs": ("files", "one.olk", "{ guide: one }\nPROCEDURE Main\n  WRITELN('ho')\nENDPROC\n"),
        "script with CR LF": ("files", "one.olk", "{ guide: one }\r\nPROCEDURE Main\r\n  WRITELN('hi')\r\nENDPROC\r\n"),
        "output differs": ("files", "one.out", banner("one") + "ho\r\n"),
        "output with LF": ("files", "one.out", banner("one") + "hi\n"),
        "banner names another script": ("files", "one.out", banner("two") + "hi\r\n"),
        "exit code differs": ("files", "two.code", "100\n"),
        "code file for exit code 0": ("files", "one.code", "0\n"),
        "input differs": ("files", "two.in", "6\n"),
        "input file not shown": ("files", "one.in", "x\n"),
        "input file missing": ("files", "two.in", None),
        "script missing": ("files", "one.olk", None),
        "case not shown": ("files", "three.olk", "PROCEDURE Main\nENDPROC\n"),
        "stray file": ("files", "notes.txt", "x"),
        "olk block without remark": ("guide", "{ guide: one }\n", "{ one }\n"),
        "output block missing": ("guide", "```text\nhi\n```\n", ""),
        "case shown twice": ("guide", "```olk\n{ guide: two", "```olk\n{ guide: one }\nPROCEDURE Main\n  WRITELN('hi')\nENDPROC\n```\n\n"
                             "```text\nhi\n```\n\n```olk\n{ guide: two"),
        "no case at all": ("guide", guide, "# Guide\n"),
    }

    failures = []
    root = tempfile.mkdtemp(prefix="check_guide_")
    try:
        for label, spoiler in [("clean", None)] + list(spoilers.items()):
            work = os.path.join(root, re.sub(r"[^a-z0-9]+", "_", label))
            cases = os.path.join(work, "cases")
            os.makedirs(cases)
            text = guide
            contents = dict(files)
            if spoiler and spoiler[0] == "files":
                if spoiler[2] is None:
                    del contents[spoiler[1]]
                else:
                    contents[spoiler[1]] = spoiler[2]
            elif spoiler:
                text = text.replace(spoiler[1], spoiler[2], 1)
            for name, body in contents.items():
                with open(os.path.join(cases, name), "wb") as handle:
                    handle.write(body.encode("latin-1"))
            guide_path = os.path.join(work, "guide.md")
            with open(guide_path, "wb") as handle:
                handle.write(text.encode("latin-1"))
            problems = check(guide_path, cases)
            if spoiler is None and problems:
                failures.append(f"clean guide reported: {problems}")
            if spoiler is not None and not problems:
                failures.append(f"not caught: {label}")
    finally:
        shutil.rmtree(root)
    for failure in failures:
        print(failure)
    print("self-test", "failed" if failures else f"passed ({len(spoilers)} spoiled copies caught)")
    return 1 if failures else 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[-2].strip())
        return 2
    problems = check(argv[1], argv[2])
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} disagreement(s) between the guide and its golden cases")
        return 1
    count = len([name for name in os.listdir(argv[2]) if name.endswith(".olk")])
    print(f"guide and {count} golden cases agree")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
