#!/usr/bin/env bash
# Times what kelvap costs per image against the floor of a C program that does the least the
# same work needs (bench/floor_reader.c), in one run, on small images, so that the cost per
# file and not per byte is measured:
#   checksums  kelvap -c DIR/               floor: open, fstat, read, close
#   listing    kelvap DIR/                  floor: open, read 16 bytes, close
#                                           (and beside it: open, fstat, read 16 bytes, close)
#   sort       kelvap -sort -nobackup DIR/  floor: open, read, close, rename into one directory
#   repair     kelvap -rep DIR/             floor: open, fstat, read, close, then the new content
#   repair     kelvap -rep -nobackup DIR/     to a new file beside it, flushed, renamed over the
#                                             image; and the same floor without the flush
# Both sides list the directory themselves. The checksum and listing runs go over COUNT images
# (default 100000) in one directory, with the files in the page cache; the sort runs over
# SORT_COUNT images (default 10000), made afresh before every run (not timed), with an empty
# database: every image, too short for the sizes its header gives, goes to the directory of bad
# dumps. The repair runs go over REP_COUNT images of 16 KB (default 10000), made afresh and
# written to disk before every run (not timed), each known to the database with another
# mirroring than its header's. Each is run REPEAT times (default 5), each floor beside its
# kelvap run, so that both meet the same load of the machine, and the median wall time is
# kept. With strace on the PATH, the system calls per image of each kelvap run over a part of
# the images follow, and the flushes (fsync, fdatasync, syncfs) per image of the repairs.
#
# Usage: bench/per_image_bench.sh KELVAP_BINARY [COUNT] [SORT_COUNT] [REP_COUNT]
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 KELVAP_BINARY [COUNT] [SORT_COUNT] [REP_COUNT]" >&2
  exit 2
fi
kelvap=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
count=${2:-100000}
sort_count=${3:-10000}
rep_count=${4:-10000}
repeat=${REPEAT:-5}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [[ ! -x $kelvap ]]; then
  echo "$kelvap is not an executable" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvap-per-image-XXXXXX")
trap 'rm -rf "$work"' EXIT
home=$work/home  # an empty database and default settings
rep_home=$work/rep-home  # the database of the repair runs
mkdir -p "$work/flat" "$home" "$rep_home"
cc -O2 -o "$work/floor" "$here/floor_reader.c"
cc -O2 -o "$work/gen" "$here/small_images.c"
cc -O2 -o "$work/rep-gen" "$here/repair_images.c"
"$work/gen" "$work/flat" 0 "$count"
echo "Collection: $count small images in one directory; $sort_count for each sort run;" \
  "$rep_count images of 16 KB for each repair run"

now() { date +%s.%N; }
# time_of NAME COMMAND...: runs the command once; adds its wall time in seconds to seconds[NAME].
declare -A seconds
time_of() {
  local name=$1 start end t
  shift
  start=$(now)
  if ! "$@" >"$work/$name.out" 2>"$work/$name.err"; then
    echo "$name failed:" >&2
    tail -5 "$work/$name.err" >&2
    exit 1
  fi
  end=$(now)
  t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
  seconds[$name]="${seconds[$name]:-} $t"
}
# median NAME: the median of the times of NAME.
median() {
  tr ' ' '\n' <<<"${seconds[$1]}" | grep . | sort -g |
    awk '{ t[NR] = $1 } END { print NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}
fresh_sort_source() {
  rm -rf "$work/src" "$work/moved" "$work/Bad"
  mkdir "$work/src" "$work/moved"
  "$work/gen" "$work/src" 0 "$sort_count"
}
kelvap_in_work() { (cd "$work" && KELVAP_HOME=$home "$kelvap" "$@" </dev/null); }
# A fresh repair collection, written to disk so that no earlier writing is timed.
fresh_rep_source() {
  rm -rf "$work/rep" "$work/Backup"
  mkdir "$work/rep"
  "$work/rep-gen" "$work/rep" "$rep_count" "$rep_home/nesdbase.dat"
  sync
}
kelvap_rep() { (cd "$work" && KELVAP_HOME=$rep_home "$kelvap" "$@" </dev/null); }

"$work/floor" --dir "$work/flat" >/dev/null  # fill the page cache
# Each floor runs beside its kelvap run, so that both meet the same load of the machine.
for ((r = 0; r < repeat; r++)); do
  time_of floor_c "$work/floor" --stat --dir "$work/flat"
  time_of kelvap_c kelvap_in_work -c "$work/flat/"
  time_of floor_list "$work/floor" --head 16 --dir "$work/flat"
  time_of kelvap_list kelvap_in_work "$work/flat/"
  time_of floor_list_stat "$work/floor" --head 16 --stat --dir "$work/flat"
  fresh_sort_source
  time_of floor_sort "$work/floor" --move-to "$work/moved" --dir "$work/src"
  fresh_sort_source
  time_of kelvap_sort kelvap_in_work -sort -nobackup "$work/src/"
  fresh_rep_source
  time_of floor_rep_sync "$work/floor" --stat --rewrite --sync --dir "$work/rep"
  fresh_rep_source
  time_of floor_rep "$work/floor" --stat --rewrite --dir "$work/rep"
  fresh_rep_source
  time_of kelvap_rep kelvap_rep -rep "$work/rep/"
  fresh_rep_source
  time_of kelvap_rep_nobackup kelvap_rep -rep -nobackup "$work/rep/"
done
left=$(find "$work/src" -name '*.nes' | wc -l)
if [[ $left != 0 ]]; then
  echo "warning: kelvap left $left of $sort_count images unsorted" >&2
fi

echo "Median of $repeat runs (wall time):"
report() {  # LABEL FLOOR KELVAP IMAGES TARGET
  awk -v l="$1" -v f="$(median "$2")" -v k="$(median "$3")" -v n="$4" -v t="$5" 'BEGIN {
    printf "  %-18s floor %7.3f s %7.2f us/image   kelvap %7.3f s %7.2f us/image   %.2fx (target %s)\n",
      l, f, f * 1e6 / n, k, k * 1e6 / n, k / f, t }'
}
report checksums floor_c kelvap_c "$count" 1.5
report listing floor_list kelvap_list "$count" 1.3
# A floor that also looks up each open file's attributes (fstat), which kelvap's listing does
# not: what the look-up costs.
report "  +fstat" floor_list_stat kelvap_list "$count" -
report sort floor_sort kelvap_sort "$sort_count" 2
report "-rep" floor_rep_sync kelvap_rep "$rep_count" -
report "  no-flush floor" floor_rep kelvap_rep "$rep_count" 2
report "-rep -nobackup" floor_rep_sync kelvap_rep_nobackup "$rep_count" -
report "  no-flush floor" floor_rep kelvap_rep_nobackup "$rep_count" 2

# --- system calls per image ------------------------------------------------------------------
if ! command -v strace >/dev/null; then
  exit 0
fi
part=1000
mkdir "$work/part"
"$work/gen" "$work/part" 0 "$part"
# calls COMMAND...: the number of system calls the command makes; a run over an empty directory
# gives those that are not per image.
calls() {
  strace -f -c -o "$work/strace.out" "$@" >/dev/null 2>&1 || true  # a run over none fails
  awk '$NF == "total" { print $4 }' "$work/strace.out"
}
mkdir "$work/empty"
echo "System calls per image (strace -f -c over $part images, less a run over none):"
for option in -c "" "-sort -nobackup"; do
  base=$(cd "$work" && KELVAP_HOME=$home calls "$kelvap" $option "$work/empty/")
  if [[ $option == -sort* ]]; then
    rm -rf "$work/part" "$work/Bad" && mkdir "$work/part" && "$work/gen" "$work/part" 0 "$part"
  fi
  total=$(cd "$work" && KELVAP_HOME=$home calls "$kelvap" $option "$work/part/")
  awk -v o="kelvap ${option:-(listing)}" -v t="$total" -v b="$base" -v n="$part" \
    'BEGIN { printf "  %-24s %5.1f\n", o, (t - b) / n }'
done

# --- flushes per image ----------------------------------------------------------------------
# flushes COMMAND...: the calls that flush data or directories to disk, counted by strace -c.
flushes() {
  strace -f -c -o "$work/strace.out" "$@" >/dev/null 2>&1 || true
  awk '$NF == "fsync" || $NF == "fdatasync" || $NF == "syncfs" || $NF == "sync_file_range" {
         n += $4 } END { print n + 0 }' "$work/strace.out"
}
rep_count=$part
echo "Flushes per image (strace -f -c over $part images of 16 KB, fsync fdatasync syncfs):"
for option in "-rep" "-rep -nobackup"; do
  fresh_rep_source
  total=$(cd "$work" && KELVAP_HOME=$rep_home flushes "$kelvap" $option "$work/rep/")
  awk -v o="kelvap $option" -v t="$total" -v n="$part" \
    'BEGIN { printf "  %-24s %5.3f (%d in all)\n", o, t / n, t }'
done
