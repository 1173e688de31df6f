#!/usr/bin/env bash
# Builds and runs every test: installs what the tests need when it can,
# checks the formatting, runs the release build's suite, the same suite in the
# build that runs every statement from its text, then the whole suite again
# under AddressSanitizer + UndefinedBehaviorSanitizer (leak checking
# included), the embedding tests under ThreadSanitizer, then checks that the
# micro-benchmarks build and runs each fuzz target for a minute.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)

# Debian packages the tests need beyond a C++20 compiler and CMake.
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
command -v groff >/dev/null || need+=(groff-base)
command -v dpkg-deb >/dev/null || need+=(dpkg)
command -v python3 >/dev/null || need+=(python3)
command -v pkg-config >/dev/null || need+=(pkg-config)
command -v nvim >/dev/null || need+=(neovim)
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "installing: ${need[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
  else
    echo "The tests need these packages; install them with:" >&2
    echo "  sudo apt-get install -y ${need[*]}" >&2
    exit 1
  fi
fi

if command -v clang-format-14 >/dev/null && git rev-parse --git-dir >/dev/null 2>&1; then
  echo "=== format (clang-format-14) ==="
  git ls-files '*.cpp' '*.h' | xargs clang-format-14 --dry-run --Werror
fi

# literal: the interpreter that runs every statement from its text, the
# reference the compiled statements are held to, passes the same suite.
for preset in release literal sanitize; do
  echo "=== $preset ==="
  cmake --preset "$preset" -DORLAMEK_TESTS=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

# Engines on many threads at once: the embedding unit tests (their suites
# are named Embed...) under ThreadSanitizer, so only the unit tests are
# built. --no-tests=error: a filter that matches nothing fails.
echo "=== tsan (embedding tests) ==="
cmake --preset tsan -DORLAMEK_TESTS=ON >/dev/null
cmake --build --preset tsan -j "$jobs" --target orlamek_unit_tests
ctest --preset tsan -j "$jobs" -R Embed --no-tests=error

echo "=== bench (build only) ==="
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$jobs"

# The fuzz targets build with clang, whose warnings differ from g++'s, and
# each fuzzes for a short while (ORLAMEK_FUZZ_SECONDS each, 0 to skip) on
# the golden scripts and what earlier runs here added to the corpora.
if command -v clang++ >/dev/null; then
  echo "=== fuzz (clang) ==="
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  fuzz_seconds=${ORLAMEK_FUZZ_SECONDS:-60}
  if [ "$fuzz_seconds" -gt 0 ]; then
    tests/fuzz/run_fuzz.sh "$fuzz_seconds" $(((jobs + 3) / 4))
  fi
fi
