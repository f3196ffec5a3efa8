#!/usr/bin/env bash
# Installs what is missing, checks the formatting of the C++ sources, builds vorn
# with warnings as errors under AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs every test: unit tests, end-to-end tests in tmux against FTP servers on
# loopback, and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

bash scripts/install-deps.sh

# Format check: every C++ source of src, tests, fuzz and bench exactly as .clang-format
# lays it out. A difference fails the run here, before anything is built.
echo "== format check: clang-format --dry-run -Werror"
if ! find src tests fuzz bench \( -name '*.cc' -o -name '*.h' \) -print0 | sort -z |
    xargs -0 clang-format --dry-run -Werror; then
  echo "format check failed: run clang-format -i on the files named above" >&2
  exit 1
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LC_ALL=C.UTF-8 LANG=C.UTF-8

# Checked build with gcc: the whole suite.
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=ON -DVORN_WERROR=ON
cmake --build build-test -j "$jobs"

# Fuzz targets need clang's libFuzzer; they get a separate build.
fuzz_args=()
if command -v clang++ >/dev/null 2>&1; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DVORN_SANITIZE=ON -DVORN_WERROR=ON -DVORN_FUZZ=ON -DVORN_TESTS=OFF
  cmake --build build-fuzz -j "$jobs"
fi

# The fuzz smoke runs go first, so that the suite's summary is the last one printed.
status=0
if [ -d build-fuzz ]; then
  (cd build-fuzz && ctest --output-on-failure -j "$jobs" -L fuzz --timeout 600) || status=1
fi
(cd build-test && ctest --output-on-failure -j "$jobs" --timeout 900) || status=1
exit $status
