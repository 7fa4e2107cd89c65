#!/usr/bin/env bash
# Builds one configuration into build/<name>.
#   scripts/build.sh            release build in build/release
#   scripts/build.sh asan       AddressSanitizer + UndefinedBehaviorSanitizer in build/asan
#   scripts/build.sh fuzz       the libFuzzer targets with both sanitizers, by clang, in build/fuzz
# release and asan build the Python package for Debian's interpreter
# (build/<name>/python).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
case "$kind" in
  release) flags=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUMFILTER_SANITIZE=ON) ;;
  fuzz)
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUMFILTER_SANITIZE=ON -DNUMFILTER_FUZZ=ON
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
    ;;
  *) echo "build.sh: unknown build '$kind' (release, asan or fuzz)" >&2; exit 2 ;;
esac
if [[ $kind != fuzz ]]; then flags+=(-DNUMFILTER_PYTHON=ON -DPython3_EXECUTABLE=/usr/bin/python3); fi
cmake -S "$root" -B "$root/build/$kind" -G Ninja "${flags[@]}" >/dev/null
if [[ $kind == fuzz ]]; then
  cmake --build "$root/build/$kind" --target fuzz_document fuzz_quarto_reader fuzz_format_render \
    fuzz_iwa_document fuzz_snappy_block fuzz_wire_reader iwa_seeds
else
  cmake --build "$root/build/$kind"
fi
