#!/usr/bin/env python3
"""Plays a recorded exchange with the language server and compares what it
answers with what was recorded.

    run_exchange.py SERVER EXCHANGE [--record]

EXCHANGE names <EXCHANGE>.in.json, a JSON list of what the client sends: an
object is a message, framed with its Content-Length; a string is sent as it
stands (bytes of a broken frame). A "text" member given as a list of lines
is the lines joined, each ended by LF. Everything is sent at once and the
input closed; the server's messages and its exit code are compared with
<EXCHANGE>.out.json, which --record writes instead. EXCHANGE may also be a
directory: every exchange in it is played (or recorded).
"""
import difflib
import glob
import json
import os
import subprocess
import sys

TIMEOUT_SECONDS = 30


def joined_texts(value):
    """The message with each "text" list of lines joined into one string."""
    if isinstance(value, dict):
        return {key: ("".join(line + "\n" for line in item)
                      if key == "text" and isinstance(item, list) else joined_texts(item))
                for key, item in value.items()}
    if isinstance(value, list):
        return [joined_texts(item) for item in value]
    return value


def encoded(items):
    data = bytearray()
    for item in items:
        if isinstance(item, str):
            data += item.encode("utf-8")
        else:
            body = json.dumps(joined_texts(item), ensure_ascii=False).encode("utf-8")
            data += b"Content-Length: %d\r\n\r\n" % len(body) + body
    return bytes(data)


def messages(output):
    """The server's output taken apart strictly: nothing but frames."""
    found = []
    at = 0
    while at < len(output):
        end = output.find(b"\r\n\r\n", at)
        if end < 0:
            raise ValueError("output ends inside a header: %r" % output[at:at + 80])
        length = None
        for line in output[at:end].split(b"\r\n"):
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip())
        if length is None:
            raise ValueError("a frame without Content-Length: %r" % output[at:end])
        body = output[end + 4:end + 4 + length]
        if len(body) != length:
            raise ValueError("output ends inside a body")
        found.append(json.loads(body.decode("utf-8")))
        at = end + 4 + length
    return found


def normalised(message):
    """The version the server reports changes with every release."""
    info = message.get("result", {}) if isinstance(message.get("result"), dict) else {}
    if isinstance(info.get("serverInfo"), dict) and "version" in info["serverInfo"]:
        info["serverInfo"]["version"] = "<version>"
    return message


def main():
    args = [arg for arg in sys.argv[1:] if arg != "--record"]
    record = "--record" in sys.argv[1:]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    server, base = args
    if os.path.isdir(base):
        failed = 0
        for name in sorted(glob.glob(os.path.join(base, "*.in.json"))):
            case = name[:-len(".in.json")]
            status = play(server, case, record)
            print("%s %s" % ("ok  " if status == 0 else "FAIL", os.path.basename(case)))
            failed += status != 0
        return 1 if failed else 0
    return play(server, base, record)


def play(server, base, record):
    with open(base + ".in.json", encoding="utf-8") as source:
        items = json.load(source)
    try:
        run = subprocess.run([server], input=encoded(items), stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        print("the server did not end within %d seconds" % TIMEOUT_SECONDS)
        return 1
    if run.returncode < 0:
        print("the server died of signal %d\n%s" % (-run.returncode, run.stderr.decode(errors="replace")))
        return 1
    try:
        seen = {"exitCode": run.returncode, "messages": [normalised(m) for m in messages(run.stdout)]}
    except ValueError as problem:
        print("malformed output: %s" % problem)
        return 1
    text = json.dumps(seen, indent=2, ensure_ascii=False) + "\n"
    if record:
        with open(base + ".out.json", "w", encoding="utf-8") as out:
            out.write(text)
        return 0
    with open(base + ".out.json", encoding="utf-8") as expected_file:
        expected = json.load(expected_file)
    if expected == seen:
        return 0
    expected_text = json.dumps(expected, indent=2, ensure_ascii=False) + "\n"
    sys.stdout.writelines(difflib.unified_diff(expected_text.splitlines(True), text.splitlines(True),
                                               base + ".out.json", "the server's answers"))
    sys.stdout.write("server stderr:\n" + run.stderr.decode(errors="replace"))
    return 1


if __name__ == "__main__":
    sys.exit(main())
