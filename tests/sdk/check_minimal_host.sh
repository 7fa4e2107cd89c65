#!/usr/bin/env bash
# Builds examples/minimal_host.c as C99 against an installed SDK and checks
# its tables against numconv's CSV of the same documents.
#   tests/sdk/check_minimal_host.sh PREFIX NUMCONV
# PREFIX is the install prefix (include/numfilter/numfilter.h,
# lib/pkgconfig/numfilter.pc, lib/libnumfilter.so.1); NUMCONV a numconv
# binary. The example is compiled with the flags pkg-config gives for
# numfilter and loads the module by its installed name from the .pc file's
# libdir.
# Documents: the XML fixtures of tests/fixtures/documents, each read by the
# example as a plain member file and by numconv as a package folder; and
# every ../shared/corpus/*.numbers (from the repository root), unzipped into
# a folder for the example, read by numconv as the zip it is (skipped when
# the corpus is absent). compare_with_csv.py says how fields are compared.
# Exit status: 0 when everything agrees, 1 otherwise, 2 for a bad command.
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: check_minimal_host.sh PREFIX NUMCONV" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$(cd "$1" && pwd)
numconv=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
compare=(/usr/bin/python3 "$root/tests/sdk/compare_with_csv.py" "$numconv")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
flags=$(pkg-config --cflags --libs numfilter)
libdir=$(pkg-config --variable=libdir numfilter)
# shellcheck disable=SC2086  # the flags are words
cc -std=c99 -Wall -Wextra -pedantic -Werror $flags -o "$work/minimal_host" "$root/examples/minimal_host.c" -ldl
echo "check_minimal_host: built the example with: $flags"

failed=0
# check EXAMPLE_INPUT NUMCONV_INPUT: runs the example, then the comparison.
check() {
  local status=0
  LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    "$work/minimal_host" "$1" >"$work/out.tsv" 2>"$work/err.txt" || status=$?
  if [[ $status -eq 2 ]]; then
    echo "check_minimal_host: the example cannot run: $(cat "$work/err.txt")" >&2
    exit 1
  fi
  "${compare[@]}" "$2" "$work/out.tsv" "$status" || failed=1
}

for fixture in "$root"/tests/fixtures/documents/*.xml; do
  name=$(basename "$fixture" .xml)
  folder=$work/fixtures/$name
  mkdir -p "$folder"
  cp "$fixture" "$folder/index.xml"
  check "$fixture" "$folder"
done

corpus=$root/../shared/corpus
shopt -s nullglob
documents=("$corpus"/*.numbers)
if [[ ${#documents[@]} -eq 0 ]]; then
  echo "check_minimal_host: no corpus at $corpus: only the fixtures were compared"
fi
for document in "${documents[@]}"; do
  folder=$work/corpus/$(basename "$document")
  mkdir -p "$folder"
  unzip -qq "$document" -d "$folder"
  # The example loads the XML module only; documents of the 2013+ format
  # go to the other module, which the example does not load.
  if ! compgen -G "$folder/index.*" >/dev/null; then
    echo "check_minimal_host: $(basename "$document") is of the 2013+ format: not compared"
    continue
  fi
  check "$folder" "$document"
done

if [[ $failed -ne 0 ]]; then
  echo "check_minimal_host: the example and numconv differ" >&2
  exit 1
fi
echo "check_minimal_host: the example agrees with numconv on every document"
