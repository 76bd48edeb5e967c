#!/usr/bin/env bash
# Times building nesdbase.dat from the real catalogues: kelvap --import of the DAT alone and of
# the DAT with the cartridge database, each REPEAT times (default 5), keeping the best wall
# time, with the peak memory of the last run and the counts the import reported.
#
# Usage: bench/import_bench.sh KELVAP_BINARY [DATA_DIR]
# DATA_DIR defaults to ../shared/data beside the source tree (nointro-nes.dat, NstDatabase.xml).
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 KELVAP_BINARY [DATA_DIR]" >&2
  exit 2
fi
kelvap=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
data=${2:-$(cd "$(dirname "$0")/.." && pwd)/../shared/data}
repeat=${REPEAT:-5}
dat=$data/nointro-nes.dat
carts=$data/NstDatabase.xml
for f in "$kelvap" "$dat" "$carts"; do
  [[ -e $f ]] || { echo "missing $f" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvap-import-XXXXXX")
trap 'rm -rf "$work"' EXIT
cat "$dat" "$carts" >/dev/null  # into the page cache

# Best wall time in milliseconds of REPEAT runs of "kelvap --import FILES...".
best_of() {
  local best=""
  for ((i = 0; i < repeat; i++)); do
    local start end ms
    start=$(date +%s%N)
    KELVAP_HOME=$work "$kelvap" --import "$@" >"$work/out.txt"
    end=$(date +%s%N)
    ms=$(((end - start) / 1000000))
    if [[ -z $best || $ms -lt $best ]]; then best=$ms; fi
  done
  echo "$best"
}

echo "DAT alone:                $(best_of "$dat") ms (best of $repeat)"
echo "DAT and cartridge DB:     $(best_of "$dat" "$carts") ms (best of $repeat)"
if command -v /usr/bin/time >/dev/null; then
  /usr/bin/time -o "$work/time.txt" -f "peak memory:              %M kB" \
    env KELVAP_HOME="$work" "$kelvap" --import "$dat" "$carts" >"$work/out.txt"
  cat "$work/time.txt"
fi
sed -n '/^Games read/,/^Conflicts dropped/p' "$work/out.txt"
echo "records in nesdbase.dat:  $(wc -l <"$work/nesdbase.dat")"
