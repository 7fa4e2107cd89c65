#!/usr/bin/env bash
# Builds one configuration into build/<name>.
#   scripts/build.sh            release build in build/release, with the Python
#                               package for Debian's interpreter (build/release/python)
#   scripts/build.sh asan       AddressSanitizer + UndefinedBehaviorSanitizer in build/asan
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
case "$kind" in
  release) flags=(-DCMAKE_BUILD_TYPE=Release -DNUMFILTER_PYTHON=ON -DPython3_EXECUTABLE=/usr/bin/python3) ;;
  asan) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUMFILTER_SANITIZE=ON) ;;
  *) echo "build.sh: unknown build '$kind' (release or asan)" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$root/build/$kind" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$root/build/$kind"
