#!/usr/bin/env bash
# Times checksumming a synthetic collection against the cost of merely reading it.
#
# Usage: bench/checksum_bench.sh [KELVAP_BINARY] [IMAGE_COUNT]
#
# Builds a collection of IMAGE_COUNT (default 3000) iNES images of the sizes real collections
# hold (16 KiB to 1 MiB, a few up to 4 MiB, some with trainer room or stray trailing bytes) in
# subdirectories of a temporary directory, then times, with the files in the page cache:
#   floor   the floor reader (bench/floor_reader.c): open, read in 64 KiB pieces, close
#   cksum   cksum over every file
#   kelvap  kelvap -c -sub DIR/  (checksums on, database home an empty directory)
# Each is run REPEAT times (default 3) and the best time is shown, with throughput, ratios to
# the floor, and kelvap's peak memory. Without a kelvap binary only the first two are timed.
set -euo pipefail

kelvap=${1:-}
if [ -n "$kelvap" ] && [ -e "$kelvap" ]; then
  kelvap=$(cd "$(dirname "$kelvap")" && pwd)/$(basename "$kelvap")  # the script changes directory
fi
count=${2:-3000}
repeat=${REPEAT:-3}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvap-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
collection=$work/collection
home=$work/home
mkdir -p "$collection" "$home"

cc -O2 -o "$work/floor_reader" "$here/floor_reader.c"

# Peak resident memory of a command when /usr/bin/time is missing: getrusage of the child.
cat >"$work/peak_rss.c" <<'EOF'
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
int main(int argc, char** argv) {
  if (argc < 3) return 2;
  pid_t pid = fork();
  if (pid == 0) { execvp(argv[2], argv + 2); _exit(127); }
  int status = 0;
  struct rusage ru;
  if (wait4(pid, &status, 0, &ru) < 0) return 2;
  FILE* out = fopen(argv[1], "w");
  if (out) { fprintf(out, "Maximum resident set size (kbytes): %ld\n", ru.ru_maxrss); fclose(out); }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
EOF
cc -O2 -o "$work/peak_rss" "$work/peak_rss.c"

# --- the collection -------------------------------------------------------------------------
# PRG x 16 KiB and CHR x 8 KiB pairs, listed as often as such boards turn up.
common=("1 1" "1 1" "2 1" "2 1" "2 1" "2 0" "2 2" "8 0" "8 0" "8 0" "4 0" "8 16" "8 16" "16 0"
  "16 0" "8 8" "16 16" "16 16" "16 32" "16 32" "32 0" "32 32" "32 64" "16 16" "8 16" "2 1")
large=("64 64" "128 0" "128 128" "192 128")
RANDOM=4242
header() {  # iNES header for PRG $1, CHR $2, flags byte 6 $3 (no subshells: thousands of calls)
  local escapes
  printf -v escapes '\\x%02x\\x%02x\\x%02x' "$1" "$2" "$3"
  printf '%b' "NES\\x1a${escapes}\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"
}
echo "Generating $count images in $collection ..."
for ((i = 0; i < count; i++)); do
  if ((i % 500 == 499)); then
    pair=${large[RANDOM % ${#large[@]}]}
  else
    pair=${common[RANDOM % ${#common[@]}]}
  fi
  read -r prg chr <<<"$pair"
  flags=$(((RANDOM % 16) << 4 | RANDOM % 2))
  extra=0
  case $((RANDOM % 20)) in
    0) extra=512; flags=$((flags | 4)) ;;  # a trainer
    1) extra=$((RANDOM % 300 + 1)) ;;      # stray bytes at the end
  esac
  dir=$collection/d$((i / 300))
  [[ -d $dir ]] || mkdir "$dir"
  {
    header "$prg" "$chr" "$flags"
    head -c $((prg * 16384 + chr * 8192 + extra)) /dev/urandom
  } >"$dir/img$i.nes"
done
find "$collection" -type f -name '*.nes' | sort >"$work/list"
files=$(wc -l <"$work/list")
bytes=$(find "$collection" -type f -name '*.nes' -printf '%s\n' | awk '{ s += $1 } END { print s }')
echo "Collection: $files files, $((bytes / 1048576)) MiB"

# --- timing ---------------------------------------------------------------------------------
now() { date +%s.%N; }
declare -A seconds
# best_of NAME COMMAND...: runs the command $repeat times, keeps the shortest wall time.
best_of() {
  local name=$1 best="" start end t
  shift
  for ((r = 0; r < repeat; r++)); do
    start=$(now)
    if ! "$@" >"$work/$name.out" 2>"$work/$name.err"; then
      echo "$name failed:" >&2
      tail -5 "$work/$name.err" >&2
      return 1
    fi
    end=$(now)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [[ -z $best ]] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then
      best=$t
    fi
  done
  seconds[$name]=$best
}
report() {  # NAME SECONDS
  awk -v n="$1" -v t="$2" -v bytes="$bytes" -v floor="${seconds[floor]}" 'BEGIN {
    printf "  %-7s %8.3f s  %8.1f MB/s  %6.2f x floor\n", n, t, bytes / 1e6 / t, t / floor }'
}

run_floor() { "$work/floor_reader" <"$work/list"; }
run_cksum() { xargs -d '\n' -a "$work/list" cksum; }
run_kelvap() {
  (cd "$work" && KELVAP_HOME=$home "$kelvap" -c -sub "$collection/" </dev/null)
}

run_floor >/dev/null  # fill the page cache
echo "Best of $repeat runs, files in the page cache:"
best_of floor run_floor
report floor "${seconds[floor]}"
best_of cksum run_cksum
report cksum "${seconds[cksum]}"

if [[ -z $kelvap ]]; then
  echo "  kelvap  skipped (no binary given)"
  exit 0
fi
if [[ ! -x $kelvap ]]; then
  echo "  kelvap  skipped ($kelvap is not an executable)"
  exit 1
fi
if ! best_of kelvap run_kelvap; then
  echo "  kelvap  failed"
  exit 1
fi
report kelvap "${seconds[kelvap]}"
awk -v k="${seconds[kelvap]}" -v c="${seconds[cksum]}" 'BEGIN { printf "  kelvap / cksum: %.2f\n", k / c }'

if [[ -x /usr/bin/time ]]; then
  (cd "$work" && KELVAP_HOME=$home /usr/bin/time -v -o "$work/rss" "$kelvap" -c -sub \
    "$collection/" </dev/null >/dev/null 2>&1) || true
else
  (cd "$work" && KELVAP_HOME=$home "$work/peak_rss" "$work/rss" "$kelvap" -c -sub \
    "$collection/" </dev/null >/dev/null 2>&1) || true
fi
rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/rss" 2>/dev/null || true)
echo "  kelvap peak memory: ${rss:-unknown} KiB"
echo "  kelvap listed $(grep -cE '[0-9a-f]{8} *$' "$work/kelvap.out" || true) images with a checksum"
