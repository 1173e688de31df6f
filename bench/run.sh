#!/usr/bin/env bash
# Whole-script speed beside Lua 5.4 and Python 3: times every workload in
# bench/workloads with hyperfine (medians of several runs after a warm-up),
# takes each peak RSS with /usr/bin/time -v, checks that the three outputs
# agree, and prints one table with the ratios. Then the scaling scripts: the
# same loop at the end of a 16,000-line script and in a 10-line one, with 10
# and with 10,000 variables declared, and a call at recursion depth 10 and
# 5,000. Not part of the test run.
#   bench/run.sh [runs]         (default 5; the build is bench/../build/release)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
runs=${1:-5}
orlamek=$top/build/release/orlamek

need=()
command -v lua5.4 >/dev/null || need+=(lua5.4)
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
[ -x "$orlamek" ] || (cd "$top" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null)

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

printf '%-11s %9s %9s %9s %8s %8s %10s %s\n' workload orlamek lua5.4 python3 "x lua" "x py" "RSS KB" outputs
for w in startup loop_arith fib strings fileio; do
  o=$(median "$orlamek $w.olk")
  l=$(median "lua5.4 $w.lua")
  p=$(median "python3 $w.py")
  rss=$(peak_kb "$orlamek" "$w.olk")
  agree=-
  if [ "$w" != startup ]; then
    a=$(last_line "$orlamek" "$w.olk")
    b=$(last_line lua5.4 "$w.lua")
    c=$(last_line python3 "$w.py")
    if [ "$a" = "$b" ] && [ "$a" = "$c" ]; then agree=agree; else agree="DIFFER: [$a] [$b] [$c]"; fi
  fi
  printf '%-11s %9s %9s %9s %8.2f %8.2f %10s %s\n' "$w" "$o" "$l" "$p" \
    "$(python3 -c "print($o / $l)")" "$(python3 -c "print($o / $p)")" "$rss" "$agree"
done

# --- scaling: the same work where only the surroundings differ ---
loop='  WHILE (I < 2000000) I := I + 1 X := X + I % 7 WEND'
{
  echo 'PROCEDURE MAIN'
  echo '  GLOBAL I : LONGINT; X : LONGINT ENDVAR'
  echo "$loop"
  echo 'ENDPROC'
} >short.olk
{
  echo 'PROCEDURE FILLER'
  for ((n = 0; n < 15990; n++)); do echo '  X := X + 1'; done
  echo 'ENDPROC'
  cat short.olk
} >long.olk
declare_vars() {
  echo 'PROCEDURE MAIN'
  echo '  GLOBAL I : LONGINT; X : LONGINT'
  for ((n = 0; n < $1; n++)); do echo "    V$n : INTEGER"; done
  echo '  ENDVAR'
  echo "$loop"
  echo 'ENDPROC'
}
declare_vars 10 >vars10.olk
declare_vars 10000 >vars10000.olk
at_depth() {
  echo 'FUNCTION ADD(A : LONGINT, B : LONGINT) : LONGINT'
  echo '  RETURN A + B'
  echo 'ENDFUNC'
  echo 'PROCEDURE DOWN(N : LONGINT)'
  echo '  LOCAL K : LONGINT ENDVAR'
  echo '  IF (N > 0) DOWN(N - 1) RETURN ENDIF'
  echo '  FOR K := 1 TO 200000 X := ADD(K, 1) ENDFOR'
  echo 'ENDPROC'
  echo 'PROCEDURE MAIN'
  echo '  GLOBAL X : LONGINT ENDVAR'
  echo "  DOWN($1)"
  echo 'ENDPROC'
}
at_depth 10 >depth10.olk
at_depth 5000 >depth5000.olk

echo
printf '%-34s %9s\n' "scaling (same work)" seconds
for s in short long vars10 vars10000 depth10 depth5000; do
  printf '%-34s %9s\n' "$s.olk" "$(median "$orlamek $s.olk")"
done
