#!/usr/bin/env bash
# Times the data checksums of a zipped collection three ways (bench/archive_crc.cpp), in one
# process each with the same zip reader and zlib:
#   full       every entry decompressed and checked against its stored CRC
#   cheap      from each entry's stored CRC, its size and its first 16 bytes
#   directory  the central directories alone, the floor of the cheap way
# and, given a kelvap binary, `kelvap -c` over the same collection with a database that knows
# every image, so that each is identified from its stored CRC as in a kept collection; with
# WITH_UNZIP=1 also `unzip -tqq` over each archive (every entry decompressed and checked, one
# process per archive, run once). The collection is COUNT (default 3000) canonical zips of one
# synthetic image each (16 KiB to 640 KiB, about half compressible), in one directory under
# TMPDIR, with the files in the page cache. Each is run REPEAT times (default 3) and the best
# time is shown, with the ratios the cheap way and kelvap are meant to keep: at least 10 x
# faster than full decompression, and within 2 x of reading the directories.
#
# Usage: bench/archive_bench.sh ARCHIVE_CRC_BINARY [COUNT] [KELVAP_BINARY]
# (build the first with -DKELVAP_BENCH=ON: cmake --build build --target kelvap_archive_crc)
set -euo pipefail

if [[ $# -lt 1 || ! -x $1 ]]; then
  echo "usage: $0 ARCHIVE_CRC_BINARY [COUNT] [KELVAP_BINARY]" >&2
  exit 2
fi
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
tool=$(absolute "$1")
count=${2:-3000}
kelvap=${3:+$(absolute "$3")}
repeat=${REPEAT:-3}

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvap-archive-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/zips" "$work/home"
echo "Writing $count zips ..."
"$tool" make "$work/zips" "$count"
find "$work/zips" -name '*.zip' | sort >"$work/list"
"$tool" dbase <"$work/list" | sort >"$work/home/nesdbase.dat"
bytes=$(find "$work/zips" -name '*.zip' -printf '%s\n' | awk '{ s += $1 } END { print s }')
echo "Collection: $count zips, $((bytes / 1048576)) MiB compressed"
sync  # written out before any timing: writeback would fall on some ways and not others
cat "$work/zips"/* >/dev/null  # into the page cache

# The ways, each a command reading the collection; the kelvap run prints its listing.
run_way() {
  case $1 in
    kelvap) KELVAP_HOME=$work/home "$kelvap" -c "$work/zips/" </dev/null ;;
    unzip) while read -r z; do unzip -tqq "$z" >/dev/null || return 1; done <"$work/list" ;;
    *) "$tool" "$1" <"$work/list" ;;
  esac
}
ways=(full cheap directory)
[[ -n $kelvap ]] && ways+=(kelvap)
[[ -n ${WITH_UNZIP:-} ]] && command -v unzip >/dev/null && ways+=(unzip)

declare -A seconds
# Rounds of every way in turn, so that a slower spell of a shared machine falls on all of them
# alike; the best time of each way counts.
declare -A best
for ((r = 0; r < repeat; r++)); do
  for way in "${ways[@]}"; do
    [[ $way == unzip && $r -gt 0 ]] && continue
    # The shell's own clock (bash 5): a clock program started around each way would add its
    # start-up to every time.
    start=$EPOCHREALTIME
    if ! run_way "$way" >"$work/$way.out" 2>"$work/$way.err"; then
      echo "$way failed:" >&2
      tail -5 "$work/$way.err" >&2
      exit 1
    fi
    end=$EPOCHREALTIME
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [[ -z ${best[$way]:-} ]] || awk -v t="$t" -v b="${best[$way]}" 'BEGIN { exit !(t < b) }'; then
      best[$way]=$t
    fi
  done
done
for way in "${ways[@]}"; do
  seconds[$way]=${best[$way]}
  case $way in
    kelvap) what="$(grep -c '^\* ' "$work/kelvap.out" || true) images listed as known" ;;
    unzip) what="one unzip -tqq per archive" ;;
    *) what=$(cat "$work/$way.out") ;;
  esac
  printf '  %-9s %8.3f s  %s\n' "$way" "${seconds[$way]}" "$what"
done
if ! cmp -s "$work/full.out" "$work/cheap.out"; then
  echo "the cheap checksums differ from the full ones" >&2
  exit 1
fi
for way in cheap ${kelvap:+kelvap}; do
  awk -v f="${seconds[full]}" -v c="${seconds[$way]}" -v d="${seconds[directory]}" -v w="$way" \
    'BEGIN { printf "  full / %s: %.1f x (goal: at least 10)\n  %s / directory: %.2f x (goal: at most 2)\n",
             w, f / c, w, c / d }'
done
