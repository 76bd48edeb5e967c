#!/usr/bin/env bash
# Times `kelvap -c` over a zipped collection against two yardsticks in one process each, made by
# bench/archive_crc.cpp with the same zip reader and zlib:
#   full       every entry decompressed and checked against its stored CRC (what a checker
#              that trusts nothing does; the data checksum follows from the same pass)
#   directory  the central directories alone: the floor of any way that reads no entry data
# and, where unzip is installed, `unzip -tqq` over each archive (every entry decompressed and
# checked, one process per archive) for a second view of the first (NO_UNZIP=1 leaves it out).
# The collection is COUNT (default 3000) canonical zips of one synthetic image each (16 KiB to
# 640 KiB, about half compressible), in one directory under /tmp, with a database that knows
# every image, so that each is identified from its stored CRC as in a kept collection. The
# files are in the page cache. Each is run REPEAT times (default 3) and the best time is shown,
# with the ratios kelvap is meant to keep: at least 10 x faster than full decompression, and
# within 2 x of reading the directories.
#
# Usage: bench/archive_run_bench.sh KELVAP_BINARY ARCHIVE_CRC_BINARY [COUNT]
# (build the second with -DKELVAP_BENCH=ON: cmake --build build --target kelvap_archive_crc)
set -euo pipefail

if [[ $# -lt 2 || ! -x $1 || ! -x $2 ]]; then
  echo "usage: $0 KELVAP_BINARY ARCHIVE_CRC_BINARY [COUNT]" >&2
  exit 2
fi
kelvap=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
count=${3:-3000}
repeat=${REPEAT:-3}

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvap-archive-run-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/zips" "$work/home"
echo "Writing $count zips ..."
"$tool" make "$work/zips" "$count"
find "$work/zips" -name '*.zip' | sort >"$work/list"
"$tool" dbase <"$work/list" | sort >"$work/home/nesdbase.dat"
bytes=$(find "$work/zips" -name '*.zip' -printf '%s\n' | awk '{ s += $1 } END { print s }')
echo "Collection: $count zips, $((bytes / 1048576)) MiB compressed, every image in the database"
cat "$work/zips"/* >/dev/null  # into the page cache

unzip_all() { while read -r z; do unzip -tqq "$z" >/dev/null || return 1; done <"$work/list"; }
full_all() { "$tool" full <"$work/list"; }
directory_all() { "$tool" directory <"$work/list"; }
kelvap_check() { (cd "$work/zips" && KELVAP_HOME=$work/home "$kelvap" -c ./ </dev/null); }

now() { date +%s.%N; }
declare -A seconds
# best NAME COMMAND...: the best wall time of REPEAT runs, in seconds[NAME].
best() {
  local name=$1 start end t b=""
  shift
  for ((r = 0; r < repeat; r++)); do
    start=$(now)
    if ! "$@" >"$work/$name.out" 2>"$work/$name.err"; then
      echo "$name failed:" >&2
      tail -5 "$work/$name.err" >&2
      exit 1
    fi
    end=$(now)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [[ -z $b ]] || awk -v t="$t" -v b="$b" 'BEGIN { exit !(t < b) }'; then
      b=$t
    fi
  done
  seconds[$name]=$b
}
best kelvap kelvap_check
best full full_all
best directory directory_all
found=$(grep -c " [0-9a-f]\{8\}$" "$work/kelvap.out" || true)
known=$(grep -c "^\* " "$work/kelvap.out" || true)
printf '  %-10s %8.3f s  %s images listed, %s known\n' "kelvap -c" "${seconds[kelvap]}" \
  "$found" "$known"
printf '  %-10s %8.3f s  %s\n' full "${seconds[full]}" "$(cat "$work/full.out")"
printf '  %-10s %8.3f s  %s\n' directory "${seconds[directory]}" "$(cat "$work/directory.out")"
if [[ -z ${NO_UNZIP:-} ]] && command -v unzip >/dev/null; then
  repeat=1 best unzip unzip_all
  printf '  %-10s %8.3f s  (one unzip -tqq per archive, run once)\n' "unzip -t" "${seconds[unzip]}"
fi
awk -v f="${seconds[full]}" -v k="${seconds[kelvap]}" -v d="${seconds[directory]}" 'BEGIN {
  printf "  full / kelvap: %.1f x (goal: at least 10)\n  kelvap / directory: %.2f x (goal: at most 2)\n",
    f / k, k / d }'
