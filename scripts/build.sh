#!/usr/bin/env bash
# Builds one configuration into build/<name>.
#   scripts/build.sh            release build in build/release
#   scripts/build.sh asan       AddressSanitizer + UndefinedBehaviorSanitizer in build/asan
# Both build the Python package for Debian's interpreter (build/<name>/python).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
case "$kind" in
  release) flags=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUMFILTER_SANITIZE=ON) ;;
  *) echo "build.sh: unknown build '$kind' (release or asan)" >&2; exit 2 ;;
esac
flags+=(-DNUMFILTER_PYTHON=ON -DPython3_EXECUTABLE=/usr/bin/python3)
cmake -S "$root" -B "$root/build/$kind" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$root/build/$kind"
