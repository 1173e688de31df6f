#!/usr/bin/env python3
"""How the orlamek process ends where a golden case cannot look: stop
signals with every line written so far in the file (also while output
waits on a full pipe), a broken pipe with SIGPIPE caught and ignored, output line by line on a terminal (a pty), a
"#!" script found through PATH, and a configuration file that is a FIFO
or a device. Each case runs in a scratch directory of its own; a case
fails, never hangs, within a generous bound (no case depends on timing to
pass).

usage: check_process_ends.py <orlamek> [case ...]
"""
import os
import pty
import select
import signal
import subprocess
import sys
import tempfile

BOUND = 60  # seconds; only ever reached by a failing case

WRITES_THEN_WAITS = """PROCEDURE Main
  GLOBAL F : TEXT = 'lines.txt'; I : LONGINT; S : STRING ENDVAR
  rewrite(F)
  I := 0
  WHILE (I < 5000) I := I + 1 WRITELN(F, 'line ', I) WEND
  WRITELN('ready')
  READLN(S)
{LOOP}
ENDPROC
"""
WAITS_AGAIN = "  READLN(S)\n"
WRITES_FOREVER = "  WHILE (1 = 1) I := I + 1 WRITELN(F, 'line ', I) WEND\n"
PRINTS_FOREVER = """PROCEDURE Main
  GLOBAL F : TEXT = 'lines.txt'; I : LONGINT ENDVAR
  rewrite(F)
  I := 0
  WHILE (1 = 1) I := I + 1 WRITELN(F, 'line ', I) WRITELN(I) WEND
ENDPROC
"""
PRINTS_THEN_COMPUTES = """PROCEDURE Main
  VAR I : REAL ENDVAR
  WRITELN('first')
  I := 0
  WHILE (1 = 1) I := I + 1 WEND
ENDPROC
"""

failures = []


def fail(case, what):
    failures.append(f"{case}: {what}")


def line_of(number):
    # The 17-character number form of WRITELN for a whole number below 10^11.
    digits = str(number)
    mantissa = digits[0] + "." + (digits[1:] + "0" * 10)[:10]
    return "line  " + mantissa + "E+" + f"{len(digits) - 1:02d}"


def check_lines(case, path, at_least):
    """Every line of the file is whole and numbered 1, 2, ... with no gap."""
    data = open(path, "rb").read().decode()
    if data and not data.endswith("\r\n"):
        fail(case, "the file's last line is cut")
    lines = data.split("\r\n")[:-1]
    if len(lines) < at_least:
        fail(case, f"{len(lines)} lines in the file, at least {at_least} written")
    for number, line in enumerate(lines, 1):
        if line != line_of(number):
            fail(case, f"line {number} is {line!r}")
            break


def start(orlamek, work, script, **options):
    with open(os.path.join(work, "job.olk"), "w") as out:
        out.write(script)
    return subprocess.Popen([orlamek, "job.olk"], cwd=work, **options)


def read_until(stream, marker, case):
    seen = b""
    while marker not in seen:
        ready, _, _ = select.select([stream], [], [], BOUND)
        chunk = os.read(stream.fileno(), 4096) if ready else b""
        if not chunk:
            fail(case, f"no {marker!r} in the output: {seen[-200:]!r}")
            return False
        seen += chunk
    return True


def ends_by(case, process, signum):
    try:
        process.wait(BOUND)
    except subprocess.TimeoutExpired:
        process.kill()
        fail(case, "did not end")
        return
    if process.returncode != -signum:
        fail(case, f"ended with {process.returncode}, not by signal {signum}")


def signal_while_waiting(orlamek, work, signum):
    case = f"signal {signum} while waiting for input"
    process = start(orlamek, work, WRITES_THEN_WAITS.replace("{LOOP}", WAITS_AGAIN),
                    stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    if read_until(process.stdout, b"ready\r\n", case):
        process.send_signal(signum)
    ends_by(case, process, signum)
    process.stdin.close()
    check_lines(case, os.path.join(work, "lines.txt"), 5000)


def signal_while_looping(orlamek, work, signum):
    case = f"signal {signum} in a loop"
    process = start(orlamek, work, WRITES_THEN_WAITS.replace("{LOOP}", WRITES_FOREVER),
                    stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    if read_until(process.stdout, b"ready\r\n", case):
        process.stdin.write(b"go\r\n")
        process.stdin.flush()
        process.send_signal(signum)
    ends_by(case, process, signum)
    process.stdin.close()
    check_lines(case, os.path.join(work, "lines.txt"), 5000)


def broken_pipe(orlamek, work):
    """orlamek job.olk | head -1: ends by SIGPIPE with the file whole."""
    case = "broken pipe"
    process = start(orlamek, work, PRINTS_FOREVER, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
    if read_until(process.stdout, b"\r\n", case):
        process.stdout.close()
    ends_by(case, process, signal.SIGPIPE)
    check_lines(case, os.path.join(work, "lines.txt"), 1)


def signal_with_output_waiting(orlamek, work):
    """Output waiting on a full pipe nobody reads still ends at SIGTERM.
    The pause only makes the wait likely; the case passes either way."""
    case = "SIGTERM with output waiting on a full pipe"
    process = start(orlamek, work, PRINTS_FOREVER, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
    select.select([], [], [], 0.2)
    process.send_signal(signal.SIGTERM)
    ends_by(case, process, signal.SIGTERM)
    process.stdout.close()
    check_lines(case, os.path.join(work, "lines.txt"), 1)


def broken_pipe_ignored(orlamek, work):
    """With SIGPIPE ignored the failed write is told and the exit code is 74."""
    case = "broken pipe with SIGPIPE ignored"
    script = PRINTS_FOREVER.replace("WHILE (1 = 1)", "WHILE (I < 200000)")
    process = start(orlamek, work, script, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE, restore_signals=False)  # Python ignores SIGPIPE
    if read_until(process.stdout, b"\r\n", case):
        process.stdout.close()
    try:
        _, err = process.communicate(timeout=BOUND)
    except subprocess.TimeoutExpired:
        process.kill()
        fail(case, "did not end")
        return
    if process.returncode != 74 or err != b"orlamek: standard output: write error\n":
        fail(case, f"exit {process.returncode}, standard error {err!r}")
    check_lines(case, os.path.join(work, "lines.txt"), 200000)


def terminal_line_buffered(orlamek, work):
    """On a terminal each line appears while the run goes on; Ctrl-C ends it."""
    case = "terminal"
    master, slave = pty.openpty()
    process = start(orlamek, work, PRINTS_THEN_COMPUTES, stdin=subprocess.DEVNULL, stdout=slave)
    os.close(slave)
    seen = b""
    while b"first" not in seen:  # the terminal may turn the line end into another
        ready, _, _ = select.select([master], [], [], BOUND)
        if not ready:
            fail(case, f"the first line did not appear while the run went on: {seen!r}")
            break
        seen += os.read(master, 4096)
    process.send_signal(signal.SIGINT)
    ends_by(case, process, signal.SIGINT)
    os.close(master)


def hash_bang_on_path(orlamek, work):
    case = "#! script on PATH"
    bin_dir = os.path.join(work, "bin")
    os.mkdir(bin_dir)
    os.symlink(os.path.abspath(orlamek), os.path.join(bin_dir, "orlamek"))
    greet = os.path.join(bin_dir, "greet")
    with open(greet, "w") as out:
        out.write("#!/usr/bin/env orlamek\nPROCEDURE Main\n  WRITELN('hello')\nENDPROC\n")
    os.chmod(greet, 0o755)
    environment = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
    result = subprocess.run(["greet"], cwd=work, env=environment, capture_output=True, timeout=BOUND)
    if result.returncode != 0 or not result.stdout.endswith(b"hello\r\n"):
        fail(case, f"exit {result.returncode}, output {result.stdout!r}")


def config_not_regular(orlamek, work):
    """A FIFO or a link to /dev/zero as orLamek.cfg is passed over."""
    for kind in ("fifo", "device"):
        case = f"orLamek.cfg a {kind}"
        directory = os.path.join(work, kind)
        os.mkdir(directory)
        config = os.path.join(directory, "orLamek.cfg")
        if kind == "fifo":
            os.mkfifo(config)
        else:
            os.symlink("/dev/zero", config)
        with open(os.path.join(directory, "job.olk"), "w") as out:
            out.write("PROCEDURE Main\n  WRITELN('ran')\nENDPROC\n")
        try:
            result = subprocess.run([orlamek, "job.olk"], cwd=directory, capture_output=True, timeout=BOUND)
        except subprocess.TimeoutExpired:
            fail(case, "the run hung")
            continue
        if result.returncode != 0 or not result.stdout.endswith(b"ran\r\n"):
            fail(case, f"exit {result.returncode}, output {result.stdout[-100:]!r}")


CASES = {
    "signals_while_waiting": lambda o, w: [signal_while_waiting(o, os.path.join(w, str(s)), s)
                                           for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
                                           if os.mkdir(os.path.join(w, str(s))) is None],
    "signals_while_looping": lambda o, w: [signal_while_looping(o, os.path.join(w, str(s)), s)
                                           for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
                                           if os.mkdir(os.path.join(w, str(s))) is None],
    "broken_pipe": broken_pipe,
    "broken_pipe_ignored": broken_pipe_ignored,
    "signal_with_output_waiting": signal_with_output_waiting,
    "terminal_line_buffered": terminal_line_buffered,
    "hash_bang_on_path": hash_bang_on_path,
    "config_not_regular": config_not_regular,
}


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    orlamek = os.path.abspath(sys.argv[1])
    for name in sys.argv[2:] or CASES:
        with tempfile.TemporaryDirectory(prefix="orlamek-ends-") as work:
            CASES[name](orlamek, work)
    for failure in failures:
        print("check_process_ends:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
