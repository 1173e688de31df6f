#!/usr/bin/env bash
# Builds the fuzz preset and fuzzes the interpreter with one worker for the
# given number of seconds (default 600) on a scratch corpus seeded from the
# golden scripts and the examples; findings land in build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
seconds=${1:-600}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

corpus=$root/build/fuzz/corpus
findings=$root/build/fuzz/findings
mkdir -p "$corpus" "$findings"
cp -n tests/scripts/*/*.olk examples/*.olk "$corpus"/ 2>/dev/null || true

# The target bounds each input's live heap at 64 MB (a script past it stops
# 203) and its statements at 20,000 (stop 250), so the fuzzer's own limits sit
# above those: no single allocation beyond the heap bound, an RSS that leaves
# room for the sanitizers' quarantine and shadow, and a timeout that only a
# hang of the interpreter itself can reach. Every path is absolute because
# each input runs in a scratch working directory, and a crash is saved from
# inside the run.
exec "$root"/build/fuzz/orlamek_fuzz \
  -dict="$root"/tests/fuzz/orlamek.dict \
  -max_len=4096 \
  -malloc_limit_mb=64 \
  -rss_limit_mb=2048 \
  -timeout=10 \
  -max_total_time="$seconds" \
  -print_final_stats=1 \
  -artifact_prefix="$findings"/ \
  "$corpus"
