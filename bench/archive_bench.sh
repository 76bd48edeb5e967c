#!/usr/bin/env bash
# Times the data checksums of a zipped collection three ways (bench/archive_crc.cpp):
#   full       every entry decompressed and checked against its stored CRC
#   cheap      from each entry's stored CRC, its size and its first 16 bytes
#   directory  the central directories alone, the floor of the cheap way
# over COUNT (default 3000) canonical zips of one synthetic image each (16 KiB to 640 KiB, about
# half compressible), with the files in the page cache. Each is run REPEAT times (default 3) and
# the best time is shown, with the ratios the cheap way is meant to keep: at least 10 x faster
# than full decompression, and within 2 x of reading the directories.
#
# Usage: bench/archive_bench.sh ARCHIVE_CRC_BINARY [COUNT]
# (build it with -DKELVAP_BENCH=ON: cmake --build build --target kelvap_archive_crc)
set -euo pipefail

if [[ $# -lt 1 || ! -x $1 ]]; then
  echo "usage: $0 ARCHIVE_CRC_BINARY [COUNT]" >&2
  exit 2
fi
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
count=${2:-3000}
repeat=${REPEAT:-3}

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvap-archive-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/zips"
echo "Writing $count zips ..."
"$tool" make "$work/zips" "$count"
find "$work/zips" -name '*.zip' | sort >"$work/list"
bytes=$(find "$work/zips" -name '*.zip' -printf '%s\n' | awk '{ s += $1 } END { print s }')
echo "Collection: $count zips, $((bytes / 1048576)) MiB compressed"
cat "$work/zips"/* >/dev/null  # into the page cache

now() { date +%s.%N; }
declare -A seconds
for mode in full cheap directory; do
  best=""
  for ((r = 0; r < repeat; r++)); do
    start=$(now)
    "$tool" "$mode" <"$work/list" >"$work/$mode.out"
    end=$(now)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [[ -z $best ]] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then
      best=$t
    fi
  done
  seconds[$mode]=$best
  printf '  %-9s %8.3f s  %s\n' "$mode" "$best" "$(cat "$work/$mode.out")"
done
if ! cmp -s "$work/full.out" "$work/cheap.out"; then
  echo "the cheap checksums differ from the full ones" >&2
  exit 1
fi
awk -v f="${seconds[full]}" -v c="${seconds[cheap]}" -v d="${seconds[directory]}" 'BEGIN {
  printf "  full / cheap: %.1f x (goal: at least 10)\n  cheap / directory: %.2f x (goal: at most 2)\n",
    f / c, c / d }'
