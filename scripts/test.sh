#!/usr/bin/env bash
# Sets up, builds and runs every test: a release build and a sanitizer
# build, each with the whole suite, the Python package's tests on the
# release build, the 32-bit Windows module against the Linux one, then each
# fuzz target for a while from its seeds (FUZZ_SECONDS, default 60; 0 leaves
# fuzzing out), the targets side by side.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --windows --fuzz

jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

for kind in release asan; do
  echo "== $kind build"
  "$root/scripts/build.sh" "$kind"
  echo "== $kind tests"
  ctest --test-dir "$root/build/$kind" --output-on-failure -j "$jobs"
done

# Debian's interpreter, whatever python3 comes first on PATH: the package
# is built for it.
echo "== python tests"
PYTHONPATH="$root/build/release/python" NUMCONV="$root/build/release/numconv/numconv" \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider "$root/python/tests"
# The sanitizer build's extension under an interpreter that is not: the
# runtime goes first, and the interpreter's own allocations are not
# counted as leaks. The cluster tests run on the release build only.
echo "== python tests, sanitizer build"
LD_PRELOAD="$(gcc -print-file-name=libasan.so)" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  PYTHONPATH="$root/build/asan/python" NUMCONV="$root/build/asan/numconv/numconv" \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider "$root/python/tests" --ignore "$root/python/tests/test_dask.py"

echo "== sdk"
"$root/scripts/sdk.sh"

if [[ -x "$root/scripts/windows.sh" ]]; then
  echo "== windows module"
  "$root/scripts/windows.sh"
fi

fuzz_seconds=${FUZZ_SECONDS:-60}
if [[ $fuzz_seconds -gt 0 ]]; then
  echo "== fuzz targets, ${fuzz_seconds} s each"
  "$root/scripts/build.sh" fuzz
  "$root/scripts/fuzz.sh" "$fuzz_seconds"
fi
