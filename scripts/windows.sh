#!/usr/bin/env bash
# The 32-bit Windows module: cross-builds numfilter.dll and the trace host
# from the same sources (the build itself checks the record layout), checks
# the DLL's export table and imports, then converts every corpus document
# and every whole-document fixture with the DLL under wine and with the
# Linux module, and requires the traces to be byte-identical.
# Expects the release build in build/release (scripts/test.sh makes it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/windows"
work="$root/build/parity"
started=$(date +%s)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$build"
dll="$build/filter/numfilter.dll"

# Export table: exactly the expected names.
i686-w64-mingw32-objdump -p "$dll" \
  | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' \
  | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | LC_ALL=C sort > "$build/exports.txt"
if ! diff -u "$root/tests/parity/expected_exports.txt" "$build/exports.txt"; then
  echo "windows: the export table of numfilter.dll differs from the expected list" >&2
  exit 1
fi
# Imports: system DLLs only.
imports=$(i686-w64-mingw32-objdump -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p' | LC_ALL=C sort -u | tr '\n' ' ')
for name in $imports; do
  case "${name,,}" in
    kernel32.dll|msvcrt.dll|user32.dll|ntdll.dll) ;;
    *) echo "windows: numfilter.dll depends on $name" >&2; exit 1 ;;
  esac
done
echo "windows: exports match; imports: $imports"

# Inputs: the XML member of every corpus package, and the fixtures.
rm -rf "$work"; mkdir -p "$work/in" "$work/linux" "$work/windows"
corpus="$root/../shared/corpus"
if [[ -d "$corpus" ]]; then
  for pkg in "$corpus"/*.numbers "$corpus"/*.pages; do
    [[ -e "$pkg" ]] || continue
    base=$(basename "$pkg")
    member=""
    for m in index.apxl index.xml; do
      if unzip -l "$pkg" "$m" >/dev/null 2>&1; then member=$m; break; fi
    done
    if [[ -z "$member" ]]; then
      echo "windows: $base has no XML member (newer format); not compared"
      continue
    fi
    unzip -p "$pkg" "$member" > "$work/in/$base.xml"
  done
else
  echo "windows: no corpus beside the checkout; fixtures only"
fi
cp "$root"/tests/fixtures/documents/*.xml "$work/in/" 2>/dev/null || true

inputs=()
for f in "$work"/in/*.xml; do inputs+=("in/$(basename "$f")"); done
cd "$work"
"$root/build/release/tests/parity/parity_trace" "$root/build/release/filter/libnumfilter.so" linux "${inputs[@]}"
cp "$dll" "$build/tests/parity/parity_trace.exe" "$work/"
export WINEPREFIX="$root/build/wine" WINEDEBUG=-all
wine ./parity_trace.exe numfilter.dll windows "${inputs[@]}"

if ! diff -r linux windows > "$work/diff.txt"; then
  head -40 "$work/diff.txt" >&2
  echo "windows: traces differ between the DLL and the Linux module" >&2
  exit 1
fi
echo "windows: ${#inputs[@]} documents, traces identical"

# The module of the 2013+ format: the same export table, and the same
# traces for every corpus package of that format, unpacked into a folder,
# and for every package the IWA tests build with the test encoder (each
# storage version and cell kind, tiles, wide offsets, 1000 columns, the
# damaged packages), which the tests write out as folders.
iwadll="$build/iwa/numfilter_iwa.dll"
i686-w64-mingw32-objdump -p "$iwadll" \
  | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' \
  | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | LC_ALL=C sort > "$build/iwa_exports.txt"
if ! diff -u "$root/tests/parity/expected_exports.txt" "$build/iwa_exports.txt"; then
  echo "windows: the export table of numfilter_iwa.dll differs from the expected list" >&2
  exit 1
fi
for name in $(i686-w64-mingw32-objdump -p "$iwadll" | sed -n 's/^[[:space:]]*DLL Name: //p' | LC_ALL=C sort -u); do
  case "${name,,}" in
    kernel32.dll|msvcrt.dll|user32.dll|ntdll.dll) ;;
    *) echo "windows: numfilter_iwa.dll depends on $name" >&2; exit 1 ;;
  esac
done
mkdir -p "$work/iwa_in" "$work/iwa_linux" "$work/iwa_windows"
iwa_inputs=()
if [[ -d "$corpus" ]]; then
  for pkg in "$corpus"/*.numbers; do
    [[ -e "$pkg" ]] || continue
    if unzip -Z1 "$pkg" 2>/dev/null | grep '\.iwa$' >/dev/null; then
      base=$(basename "$pkg")
      unzip -q -o "$pkg" 'Index/*' -d "$work/iwa_in/$base"
      iwa_inputs+=("iwa_in/$base")
    fi
  done
fi
NUMFILTER_IWA_CASES="$work/iwa_cases" "$root/build/release/tests/test_iwa" --gtest_filter='Iwa*' >/dev/null
cases=0
for folder in "$work"/iwa_cases/*/; do
  iwa_inputs+=("iwa_cases/$(basename "$folder")")
  cases=$((cases + 1))
done
if [[ $cases -eq 0 ]]; then
  echo "windows: the IWA tests wrote no packages" >&2
  exit 1
fi
if [[ ${#iwa_inputs[@]} -gt 0 ]]; then
  cp "$iwadll" "$work/"
  "$root/build/release/tests/parity/parity_trace" "$root/build/release/iwa/libnumfilter_iwa.so" iwa_linux \
    "${iwa_inputs[@]}"
  wine ./parity_trace.exe numfilter_iwa.dll iwa_windows "${iwa_inputs[@]}"
  if ! diff -r iwa_linux iwa_windows > "$work/iwa_diff.txt"; then
    head -40 "$work/iwa_diff.txt" >&2
    echo "windows: traces differ between numfilter_iwa.dll and the Linux module" >&2
    exit 1
  fi
fi
echo "windows: ${#iwa_inputs[@]} documents of the 2013+ format ($cases built by the test encoder), traces identical ($(( $(date +%s) - started ))s)"
