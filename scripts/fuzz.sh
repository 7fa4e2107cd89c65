#!/usr/bin/env bash
# Runs every fuzz target of build/fuzz (scripts/build.sh fuzz) from its
# seeds for SECONDS, side by side, each on a corpus of its own in a
# temporary folder, and fails when one finds a crash, a leak, a timeout or
# runs out of memory; what it found is kept in build/fuzz/findings.
#   scripts/fuzz.sh [SECONDS]      default 60
# A long campaign is described in docs/fuzzing.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
bin="$root/build/fuzz/tests"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
findings="$root/build/fuzz/findings"
mkdir -p "$findings"

/usr/bin/python3 "$root/tests/fuzz/make_seeds.py" "$work/seeds" "$root/../shared/corpus"
"$bin/iwa_seeds" "$work/seeds/iwa"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
declare -A seeds=([fuzz_document]=document [fuzz_quarto_reader]=reader [fuzz_format_render]=render
  [fuzz_iwa_document]=iwa [fuzz_snappy_block]=snappy [fuzz_wire_reader]=snappy)
declare -A max_len=([fuzz_document]=65536 [fuzz_quarto_reader]=4096 [fuzz_format_render]=65536
  [fuzz_iwa_document]=65536 [fuzz_snappy_block]=65536 [fuzz_wire_reader]=65536)
targets=(fuzz_document fuzz_quarto_reader fuzz_format_render fuzz_iwa_document fuzz_snappy_block fuzz_wire_reader)
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  "$bin/$target" -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=20 -rss_limit_mb=2048 \
    -dict="$work/seeds/xml.dict" -artifact_prefix="$findings/$target-" -print_final_stats=1 \
    "$work/$target" "$work/seeds/${seeds[$target]}" > "$work/$target.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if ! wait "${pids[$i]}"; then
    status=1
    echo "fuzz: $target found something (see $findings):"
    tail -n 40 "$work/$target.log"
  else
    echo "fuzz: $target: $(grep -E '^stat::number_of_executed_units' "$work/$target.log" | awk '{print $2}') runs, nothing found"
  fi
done
exit $status
