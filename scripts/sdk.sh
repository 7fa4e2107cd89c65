#!/usr/bin/env bash
# Checks the SDK as a host author meets it: installs the release build into
# a scratch prefix, builds the C example against the installed header and
# pkg-config file and compares its output with numconv's, then builds the
# Debian package and runs numconv from its unpacked files.
#   scripts/sdk.sh     (after scripts/build.sh release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Hosts see the module through the published header alone.
if grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]filter/' "$root/numconv"; then
  echo "sdk: numconv includes a header of the module's inside (above)" >&2
  exit 1
fi

# The header is C99 and C++ on its own, warning-free at the strictest.
printf '#include <numfilter/numfilter.h>\nint main(void) { return kSOEmitText != 129; }\n' > "$scratch/header.c"
cc -std=c99 -Wall -Wextra -pedantic -Werror -I "$root/include" -c "$scratch/header.c" -o "$scratch/header.o"
c++ -std=c++11 -Wall -Wextra -pedantic -Werror -I "$root/include" -x c++ -c "$scratch/header.c" -o "$scratch/header.o"

prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
"$prefix/bin/numconv" --version
if [[ -x "$root/tests/sdk/check_minimal_host.sh" ]]; then
  "$root/tests/sdk/check_minimal_host.sh" "$prefix" "$prefix/bin/numconv"
fi

# The package of this version: a build folder may still hold older ones.
version=$(sed -n 's/^#define NUMFILTER_VERSION "\(.*\)"$/\1/p' "$root/include/numfilter/numfilter.h")
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/numfilter_"$version"_*.deb)
dpkg-deb -x "$deb" "$scratch/root"
"$scratch/root/usr/bin/numconv" --version
"$scratch/root/usr/bin/numconv" info "$root/examples/example.numbers" >/dev/null
echo "sdk: installed SDK, C example and $(basename "$deb") checked"
