#!/usr/bin/env bash
# Runs Kelvap on a fresh copy of the bundled sample collection: lists and identifies every
# image (-c), explains what is wrong (-i), and walks the subdirectories (-sub).
# Extra arguments are passed on, e.g. tools/demo.sh -doall
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bin="${KELVAP_BIN:-$top/build/kelvap}"
demo="$top/build/demo"
rm -rf "$demo"
mkdir -p "$demo"
cp -r "$top/samples/roms" "$demo/roms"
cp "$top/samples/nesdbase.dat" "$demo/"
cd "$demo"
KELVAP_HOME="$demo" "$bin" -c -i -sub "$@" roms/
