#!/usr/bin/env bash
# Sets up, builds, and converts the bundled example document to CSV files,
# one per table, in build/example/, then prints its summary.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" release
numconv="$root/build/release/numconv/numconv"
"$numconv" info "$root/examples/example.numbers"
"$numconv" -t csv -o "$root/build/example" "$root/examples/example.numbers"
