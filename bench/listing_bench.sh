#!/usr/bin/env bash
# Times listing a collection without checksums against the floor of merely opening every image
# and reading its 16 header bytes.
#
# Usage: bench/listing_bench.sh KELVAP_BINARY [FLAT_COUNT] [TREE_FILES_PER_DIR]
#
# Builds in a temporary directory a collection of small images (a 16-byte header and a little
# data): FLAT_COUNT (default 10000) in one directory, and a tree of 126 directories in 6 levels
# with TREE_FILES_PER_DIR (default 16, about 2000 images) in each. Then, with the files in the
# page cache, times REPEAT times (default 5) and keeps the best of:
#   floor   bench/floor_reader.c --head 16: opens each file of a list, reads 16 bytes, closes it
#   kelvap  kelvap -sub DIR/ > /dev/null   (database home an empty directory)
# and prints both times, their ratio and kelvap's peak memory.
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 KELVAP_BINARY [FLAT_COUNT] [TREE_FILES_PER_DIR]" >&2
  exit 2
fi
kelvap=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
flat_count=${2:-10000}
per_dir=${3:-16}
repeat=${REPEAT:-5}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [[ ! -x $kelvap ]]; then
  echo "$kelvap is not an executable" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvap-listing-XXXXXX")
trap 'rm -rf "$work"' EXIT
collection=$work/collection
home=$work/home
mkdir -p "$collection" "$home"

# --- helper programs ------------------------------------------------------------------------
cc -O2 -o "$work/floor" "$here/floor_reader.c"
cc -O2 -o "$work/gen" "$here/small_images.c"

# --- the collection -------------------------------------------------------------------------
mkdir "$collection/flat"
"$work/gen" "$collection/flat" 0 "$flat_count"
next=$flat_count
# Two subdirectories per directory, six levels below the collection: 2 + 4 + ... + 64 = 126.
make_tree() {  # DIR LEVEL
  local dir=$1 level=$2 branch
  ((level > 6)) && return
  for branch in a b; do
    mkdir "$dir/$branch$level"
    "$work/gen" "$dir/$branch$level" "$next" "$per_dir"
    next=$((next + per_dir))
    make_tree "$dir/$branch$level" $((level + 1))
  done
}
make_tree "$collection" 1
find "$collection" -type f -name '*.nes' >"$work/list"
files=$(wc -l <"$work/list")
dirs=$(find "$collection" -mindepth 1 -type d | wc -l)
echo "Collection: $files images in $dirs directories ($flat_count in one)"

# --- timing ---------------------------------------------------------------------------------
now() { date +%s.%N; }
run_floor() { "$work/floor" --head 16 <"$work/list" >"$work/floor.out"; }
run_kelvap() {
  (cd "$work" && KELVAP_HOME=$home "$kelvap" -sub "$collection/" </dev/null >/dev/null)
}
best_of() {  # COMMAND: prints the shortest wall time of $repeat runs
  local best="" start end t
  for ((r = 0; r < repeat; r++)); do
    start=$(now)
    "$@"
    end=$(now)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
    if [[ -z $best ]] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then
      best=$t
    fi
  done
  echo "$best"
}

run_floor  # fill the page cache
run_kelvap
listed=$(cd "$work" && KELVAP_HOME=$home "$kelvap" -sub "$collection/" </dev/null |
  awk '/ ROMs? found$/ { print $1 }')
echo "floor read $(cat "$work/floor.out"); kelvap listed ${listed:-no} images"
if [[ ${listed:-0} != "$files" ]]; then
  echo "warning: kelvap listed ${listed:-no} of $files images" >&2
fi

floor=$(best_of run_floor)
kelvap_s=$(best_of run_kelvap)
echo "Best of $repeat runs, files in the page cache:"
awk -v f="$floor" -v k="$kelvap_s" -v n="$files" 'BEGIN {
  printf "  floor   %8.4f s  %6.1f us/image\n", f, f * 1e6 / n
  printf "  kelvap  %8.4f s  %6.1f us/image\n", k, k * 1e6 / n
  printf "  kelvap / floor: %.2f (target: at most 2)\n", k / f }'

# --- peak memory ----------------------------------------------------------------------------
if [[ -x /usr/bin/time ]]; then
  rss=$( (cd "$work" && KELVAP_HOME=$home /usr/bin/time -f %M -o "$work/rss" "$kelvap" -sub \
    "$collection/" </dev/null >/dev/null) && cat "$work/rss")
else
  rss=$(cd "$work" && KELVAP_HOME=$home python3 -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$kelvap" -sub "$collection/")
fi
awk -v r="$rss" 'BEGIN { printf "  kelvap peak memory: %d KiB (%.1f MB; target: under 10 MB)\n", r, r * 1024 / 1e6 }'
