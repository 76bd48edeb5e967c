#!/usr/bin/env bash
# Undo after a kill: runs kelvap -res -sort over a collection of small images (some with their
# PRG bank stored twice, which a resize cuts, keeping a backup), kills it with SIGKILL at a
# random instant, then runs --undo, kills that too at a random instant, and runs --undo once
# more when that one was cut short. The collection must then be as it was, name for name and byte for byte (the
# hidden temporary files a killed rewrite leaves aside), with no directory left over.
# Usage: undo_kill_test.sh path/to/kelvap
#   UNDO_KILLS   rounds to make (default 6)
set -u

if [[ $# -ne 1 || ! -x $1 ]]; then
  echo "usage: $0 path/to/kelvap" >&2
  exit 2
fi
if ! command -v python3 > /dev/null; then
  echo "undo kill test: python3 is needed to make the collection"
  exit 1
fi

KELVAP=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
ROUNDS=${UNDO_KILLS:-6}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kelvap-undo.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

python3 - "$WORK/template" << 'EOF'
import os, random, sys
dest = sys.argv[1]
os.makedirs(f"{dest}/sub")
for i in range(400):
    r = random.Random(i)
    prg = r.randbytes(16384)
    doubled = i % 3 == 0
    head = b"NES\x1a" + bytes([2 if doubled else 1, 1, 0, 0]) + bytes(8)
    data = prg + (prg if doubled else b"") + r.randbytes(8192)
    where = "sub/" if i % 2 else ""
    with open(f"{dest}/{where}img{i:03}.nes", "wb") as f:
        f.write(head + data)
EOF

# Names, kinds and contents under a directory, hidden temporary files left out.
tree() {
  (cd "$1" && find . ! -name '.kelvap-*' -printf '%y %p\n' | sort &&
    find . -type f ! -name '.kelvap-*' -exec md5sum {} + | sort -k2)
}

# Runs kelvap with `args` in the collection and kills it after a random instant (0-0.3 s).
run_and_kill() {
  "$KELVAP" "$@" > /dev/null 2>&1 &
  local pid=$!
  sleep "0.$((RANDOM % 300))"
  kill -9 "$pid" 2> /dev/null
  wait "$pid" 2> /dev/null
}

failures=0
expected=$(tree "$WORK/template")
for ((round = 1; round <= ROUNDS; round++)); do
  rm -rf "$WORK/c" "$WORK/home"
  cp -r "$WORK/template" "$WORK/c"
  mkdir -p "$WORK/home"
  export KELVAP_HOME=$WORK/home
  cd "$WORK/c" || exit 1
  run_and_kill -res -sort -sub
  run_and_kill --undo
  # The last journal is the run (whole or cut short: the undo was killed before it began its
  # own journal, or the run was), or an undo cut short, which the next one finishes. An undo
  # that came to its end would be taken back; no journal at all means nothing was changed.
  code=0
  last=$("$KELVAP" --history | sed -n 2p)
  if [[ -n $last && ($last != *"--undo of"* || $last == *"stopped before its end"*) ]]; then
    "$KELVAP" --undo > "$WORK/undo.out" 2>&1
    code=$?
  fi
  if [[ $code -ne 0 ]]; then
    echo "round $round: --undo ended with $code"
    cat "$WORK/undo.out"
    failures=$((failures + 1))
  fi
  if [[ "$(tree "$WORK/c")" != "$expected" ]]; then
    echo "round $round: the collection is not as it was"
    diff <(echo "$expected") <(tree "$WORK/c") | head -20
    "$KELVAP" --history
    failures=$((failures + 1))
  fi
  cd "$WORK" || exit 1
done

if [[ $failures -ne 0 ]]; then
  echo "FAILED: $failures rounds"
  exit 1
fi
echo "undo after kills: $ROUNDS rounds, each collection as it was"
