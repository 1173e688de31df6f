#!/usr/bin/env bash
# Whole-script speed beside Lua 5.4, LuaJIT and Python 3: times every
# workload in bench/workloads with hyperfine (medians of several runs after a
# warm-up), takes each peak RSS with /usr/bin/time -v, checks that the
# outputs agree, and prints one table with the ratios. A REAL result is
# worked out in 40 bits here and in 53 by the peers, so numbers agree when
# they are within a millionth of each other ("close"); integers agree
# exactly. Then the scaling scripts: the
# same loop at the end of a 16,000-line script and in a 10-line one, with 10
# and with 10,000 variables declared, and a call at recursion depth 10 and
# 5,000. Not part of the test run.
#   bench/run.sh [runs]         (default 5; the build is bench/../build/release,
#                                or the program ORLAMEK names, to measure another)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
runs=${1:-5}
orlamek=${ORLAMEK:-$top/build/release/orlamek}

need=()
command -v lua5.4 >/dev/null || need+=(lua5.4)
command -v luajit >/dev/null || need+=(luajit)
command -v hyperfine >/dev/null || need+=(hyperfine)
command -v python3 >/dev/null || need+=(python3)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
  else
    echo "bench/run.sh needs: sudo apt-get install -y ${need[*]}" >&2
    exit 1
  fi
fi
[ -n "${ORLAMEK:-}" ] || [ -x "$orlamek" ] ||
  (cd "$top" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$here"/workloads/* "$scratch"/
cd "$scratch"
printf 'PROCEDURE MAIN\nENDPROC\n' >startup.olk
: >startup.lua
: >startup.py

# median seconds of a command, by hyperfine
median() {
  hyperfine --runs "$runs" --warmup 1 --export-json m.json -N "$1" >/dev/null 2>&1 ||
    hyperfine --runs "$runs" --warmup 1 --export-json m.json "$1" >/dev/null
  python3 -c 'import json; print("%.4f" % json.load(open("m.json"))["results"][0]["median"])'
}
peak_kb() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'; }
last_line() { "$@" 2>/dev/null | tr -d '\r' | tail -n 1; }

# how three result lines compare: agree (same text), close (same numbers
# within a millionth), or DIFFER with the lines
compare() {
  python3 - "$@" <<'PY'
import sys
lines = sys.argv[1:]
if len(set(lines)) == 1:
    print("agree"); sys.exit()
def numbers(line):
    return [float(t) for t in line.split()[1:]]
try:
    rows = [numbers(l) for l in lines]
    ok = all(len(r) == len(rows[0]) for r in rows) and all(
        abs(a - b) <= 1e-6 * max(abs(a), abs(b), 1e-300) for r in rows[1:] for a, b in zip(rows[0], r))
except ValueError:
    ok = False
print("close" if ok else "DIFFER: " + " ".join("[%s]" % l for l in lines))
PY
}
ratio() { python3 -c "print('%.2f' % ($1 / $2))"; }

workloads="startup loop_arith fib strings fileio hanoi pi calls nested math collatz"
printf '%-11s %9s %9s %9s %9s %7s %7s %7s %8s %s\n' workload orlamek lua5.4 luajit python3 \
  "x lua" "x jit" "x py" "RSS KB" outputs
for w in $workloads; do
  o=$(median "$orlamek $w.olk")
  l=$(median "lua5.4 $w.lua")
  jit=$w.lua
  [ -f "$w.jit.lua" ] && jit=$w.jit.lua  # a form for LuaJIT where Lua 5.4's does not parse there
  j=$(median "luajit $jit")
  p=$(median "python3 $w.py")
  rss=$(peak_kb "$orlamek" "$w.olk")
  agree=-
  if [ "$w" != startup ]; then
    agree=$(compare "$(last_line "$orlamek" "$w.olk")" "$(last_line lua5.4 "$w.lua")" \
      "$(last_line python3 "$w.py")")
  fi
  printf '%-11s %9s %9s %9s %9s %7s %7s %7s %8s %s\n' "$w" "$o" "$l" "$j" "$p" \
    "$(ratio "$o" "$l")" "$(ratio "$o" "$j")" "$(ratio "$o" "$p")" "$rss" "$agree"
done

# --- scaling: the same work where only the surroundings differ ---
# Each script is made twice, its loop run for P passes and for 2P: the
# whole run's time at P, and what a pass costs, from the difference, which
# leaves out loading, declaring and descending (what stays flat is the
# latter).
short() {
  echo 'PROCEDURE MAIN'
  echo '  GLOBAL I : LONGINT; X : LONGINT ENDVAR'
  echo "  WHILE (I < $1) I := I + 1 X := X + I % 7 WEND"
  echo 'ENDPROC'
}
long() {
  echo 'PROCEDURE FILLER'
  for ((n = 0; n < 15990; n++)); do echo '  X := X + 1'; done
  echo 'ENDPROC'
  short "$1"
}
declare_vars() {
  echo 'PROCEDURE MAIN'
  echo '  GLOBAL I : LONGINT; X : LONGINT'
  for ((n = 0; n < $2; n++)); do echo "    V$n : INTEGER"; done
  echo '  ENDVAR'
  echo "  WHILE (I < $1) I := I + 1 X := X + I % 7 WEND"
  echo 'ENDPROC'
}
at_depth() {
  echo 'FUNCTION ADD(A : LONGINT, B : LONGINT) : LONGINT'
  echo '  RETURN A + B'
  echo 'ENDFUNC'
  echo 'PROCEDURE DOWN(N : LONGINT)'
  echo '  LOCAL K : LONGINT ENDVAR'
  echo '  IF (N > 0) DOWN(N - 1) RETURN ENDIF'
  echo "  FOR K := 1 TO $1 X := ADD(K, 1) ENDFOR"
  echo 'ENDPROC'
  echo 'PROCEDURE MAIN'
  echo '  GLOBAL X : LONGINT ENDVAR'
  echo "  DOWN($2)"
  echo 'ENDPROC'
}
for p in 2000000 4000000; do
  short $p >short.$p.olk
  long $p >long.$p.olk
  declare_vars $p 10 >vars10.$p.olk
  declare_vars $p 10000 >vars10000.$p.olk
done
for p in 200000 400000; do
  at_depth $p 10 >depth10.$p.olk
  at_depth $p 5000 >depth5000.$p.olk
done

echo
printf '%-34s %9s %12s\n' "scaling (same work)" seconds "ns per pass"
for s in short:2000000 long:2000000 vars10:2000000 vars10000:2000000 depth10:200000 depth5000:200000; do
  name=${s%:*}
  p=${s#*:}
  once=$(median "$orlamek $name.$p.olk")
  twice=$(median "$orlamek $name.$((2 * p)).olk")
  printf '%-34s %9s %12s\n' "$name.olk" "$once" "$(python3 -c "print('%.1f' % (($twice - $once) / $p * 1e9))")"
done
