#!/usr/bin/env bash
# Builds and runs every test: checks the formatting, runs the release build's
# suite, then the whole suite again under AddressSanitizer +
# UndefinedBehaviorSanitizer (leak checking included), then checks that the
# micro-benchmarks still build.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)

if command -v clang-format-14 >/dev/null && git rev-parse --git-dir >/dev/null 2>&1; then
  echo "=== format (clang-format-14) ==="
  git ls-files '*.cpp' '*.h' | xargs clang-format-14 --dry-run --Werror
fi

for preset in release sanitize; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

echo "=== bench (build only) ==="
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$jobs"
