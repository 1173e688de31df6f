#!/usr/bin/env bash
# Builds and runs every test: the release build, then the whole suite again
# under AddressSanitizer + UndefinedBehaviorSanitizer (leak checking included),
# then checks that the micro-benchmarks still build.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)

for preset in release sanitize; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

echo "=== bench (build only) ==="
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$jobs"
