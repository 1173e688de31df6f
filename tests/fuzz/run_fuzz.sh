#!/usr/bin/env bash
# Builds the fuzz preset and fuzzes each target in turn (load: the scanner and
# the loader alone; script: whole runs; differential: every input run with
# compiled statements and from the text, the two compared) for the given
# number of seconds each (default 600) with the given number of parallel
# workers (default 1), on corpora under build/fuzz/corpus/<target> seeded from
# the golden scripts and the examples. At the end it prints, for each target,
# the inputs run, the coverage (edges) and the corpus size. It fails when a
# worker did not run to its time: a crash, a sanitizer report, a disagreement
# or a hang, whose input then lies in build/fuzz/findings, or a worker that
# could not start. ORLAMEK_FUZZ_PRESET=fuzz-volume runs the targets built
# without the sanitizers instead, several times faster, for runs counted in
# millions of inputs (a disagreement or a crash still ends a worker); the
# corpora and the findings are the same.
#
#   tests/fuzz/run_fuzz.sh [seconds] [workers] [target...]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
seconds=${1:-600}
workers=${2:-1}
shift $(($# < 2 ? $# : 2))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(load script differential)
case "$seconds$workers" in
  *[!0-9]*) echo "seconds and workers must be whole numbers" >&2; exit 2 ;;
esac
[ "$workers" -ge 1 ] || { echo "at least one worker" >&2; exit 2; }

preset=${ORLAMEK_FUZZ_PRESET:-fuzz}
case $preset in
  fuzz | fuzz-volume) ;;
  *) echo "ORLAMEK_FUZZ_PRESET: fuzz or fuzz-volume" >&2; exit 2 ;;
esac
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)" --target orlamek_fuzz orlamek_fuzz_differential orlamek_fuzz_load
build=$root/build/$preset

# Each run starts with no findings; each input runs in a directory of its
# worker's own under scratch/, which a worker that ends abnormally leaves
# behind, so it is emptied here before and after.
findings=$root/build/fuzz/findings
scratch=$root/build/fuzz/scratch
rm -rf "$findings" "$scratch"
mkdir -p "$findings" "$scratch"
export ORLAMEK_FUZZ_SCRATCH=$scratch

status=0
summary=()
for target in "${targets[@]}"; do
  case $target in
    load) binary=orlamek_fuzz_load ;;
    script) binary=orlamek_fuzz ;;
    differential) binary=orlamek_fuzz_differential ;;
    *) echo "unknown target: $target" >&2; exit 2 ;;
  esac
  corpus=$root/build/fuzz/corpus/$target
  logs=$root/build/fuzz/logs/$target
  mkdir -p "$corpus"
  rm -rf "$logs" && mkdir -p "$logs"
  cp -n tests/scripts/*/*.olk examples/*.olk "$corpus"/ 2>/dev/null || true
  # A case with console input seeds its script, the mark 0x1e and its input.
  for input in tests/scripts/*/*.in examples/*.in; do
    script=${input%.in}.olk
    [ -f "$script" ] && { cat "$script"; printf '\036'; cat "$input"; } >"$corpus/$(basename "${input%.in}")-with-input"
  done
  echo "=== fuzz $target: $seconds s, $workers worker(s) ==="
  # The targets bound each input's heap (64 MB live, 256 MB in all: a script
  # past either stops 203) and its statements (20,000: stop 250), so the
  # fuzzer's own limits sit above those: no single allocation beyond 128 MB,
  # an RSS that leaves room for the sanitizers' quarantine and shadow, and a
  # timeout that only a hang of the interpreter itself can reach. Every path
  # is absolute because each input runs in a scratch working directory, and
  # a finding is saved from inside the run. The workers share the corpus,
  # each with a log of its own.
  pids=()
  for ((worker = 0; worker < workers; ++worker)); do
    (cd "$logs" && exec "$build/$binary" \
      -dict="$root/tests/fuzz/orlamek.dict" \
      -max_len=4096 \
      -malloc_limit_mb=128 \
      -rss_limit_mb=2048 \
      -timeout=10 \
      -max_total_time="$seconds" \
      -print_final_stats=1 \
      -artifact_prefix="$findings/$target-" \
      "$corpus" >"$logs/fuzz-$worker.log" 2>&1) &
    pids+=($!)
  done
  failed=0
  for pid in "${pids[@]}"; do
    wait "$pid" || failed=1
  done
  runs=$(awk '/^stat::number_of_executed_units:/ { n += $2 } END { print n + 0 }' "$logs"/fuzz-*.log)
  edges=$(sed -n 's/.* cov: \([0-9]*\) .*/\1/p' "$logs"/fuzz-*.log | sort -n | tail -1)
  summary+=("$target: $runs inputs run, ${edges:-0} edges, $(ls "$corpus" | wc -l) inputs in the corpus")
  if [ $failed -ne 0 ]; then
    status=1
    echo "a $target worker failed; the ends of its log:" >&2
    grep -h -A3 "ERROR\|orlamek_fuzz:\|runtime error" "$logs"/fuzz-*.log | head -40 >&2 || tail -n 20 "$logs"/fuzz-*.log >&2
  fi
done
rm -rf "$scratch"
printf '%s\n' "${summary[@]}"
if [ $status -ne 0 ]; then
  echo "fuzzing failed; the inputs found are in $findings:" >&2
  ls "$findings" >&2
fi
exit $status
