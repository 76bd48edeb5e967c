#!/usr/bin/env bash
# Crash stress: runs kelvap -c -rep -res -ips over a collection of a few hundred small images
# that each need a repair, a resize, a patch or two of these, and kills it with SIGKILL at
# random instants. After every run it checks that each image's data (as it was, or as one of
# its own changes left it) is whole under the image's name or its backup's name (beside the
# image or in Backup/), and that no image name holds anything else, such as a part of a file.
# A collection is run again after each kill, to the end, and then laid out afresh.
# Usage: crash_stress_test.sh path/to/kelvap
#   STRESS_KILLS   kills to make (default 20; 500 for a long run by hand)
#   STRESS_IMAGES  images in the collection (default 300)
set -u

if [[ $# -ne 1 || ! -x $1 ]]; then
  echo "usage: $0 path/to/kelvap" >&2
  exit 2
fi
if ! command -v python3 > /dev/null; then
  echo "crash stress: python3 is needed to make and check the collection"
  exit 1
fi

KELVAP=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
KILLS=${STRESS_KILLS:-20}
IMAGES=${STRESS_IMAGES:-300}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kelvap-crash.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# The collection in $WORK/template, the database and the patches in $WORK/home, and for each
# image the digests of the contents it may have in $WORK/stages.
python3 - "$WORK" "$IMAGES" << 'EOF'
import hashlib, json, os, random, sys, zlib

work, count = sys.argv[1], int(sys.argv[2])
os.makedirs(f"{work}/template")
os.makedirs(f"{work}/home/fixfiles")

def crc(b):
    return "%08x" % (zlib.crc32(b) & 0xFFFFFFFF)

def image(seed, flags6=0):
    r = random.Random(seed)
    return b"NES\x1a" + bytes([1, 1, flags6, 0]) + bytes(8) + r.randbytes(16384 + 8192)

def wrong(img):  # the other mirroring
    return img[:6] + bytes([img[6] ^ 1]) + img[7:]

def doubled(img):  # the PRG bank stored twice
    return img[:4] + bytes([2]) + img[5:16] + img[16:16400] + img[16:]

def broken(img, i):  # three bytes changed, and the patch that puts them back
    spots = [(100, 1), (20000 + i % 97, 2)]
    out = bytearray(img)
    records = b""
    for at, n in spots:
        records += at.to_bytes(3, "big") + n.to_bytes(2, "big") + img[at:at + n]
        for k in range(n):
            out[at + k] ^= 0x5A
    patch = b"PATCH" + records + b"EOF"
    with open(f"{work}/home/fixfiles/{crc(bytes(out[16:]))}.ips", "wb") as f:
        f.write(patch)
    return bytes(out)

records, stages = [], {}
for i in range(count):
    name = "img%04d" % i
    good = image(i)
    kind = i % 6
    if kind in (0, 3, 4, 5):  # known to the database
        records.append(";".join([crc(good[16:]), crc(good[16:16400]), name,
                                 str(good[6]), str(good[7]), "1", "1", "U"]))
    if kind == 0:    # repair
        chain = [wrong(good), good]
    elif kind == 1:  # resize of an unknown overdump
        chain = [doubled(good), good]
    elif kind == 2:  # patch of an unknown image
        chain = [broken(good, i), good]
    elif kind == 3:  # resize, then repair of what the database then knows
        chain = [doubled(wrong(good)), wrong(good), good]
    elif kind == 4:  # patch, then repair
        chain = [broken(wrong(good), i), wrong(good), good]
    else:            # nothing to do
        chain = [good]
    with open(f"{work}/template/{name}.nes", "wb") as f:
        f.write(chain[0])
    stages[name] = [hashlib.sha1(c).hexdigest() for c in chain]
records.sort()
with open(f"{work}/home/nesdbase.dat", "w", newline="") as f:
    f.write("".join(r + "\r\n" for r in records))
with open(f"{work}/stages", "w") as f:
    json.dump(stages, f)
EOF
[[ $? -eq 0 ]] || { echo "crash stress: cannot make the collection"; exit 1; }

# The checker answers each line on its input with the number of images lost, of images whose
# name is held only by a backup, and of temporary files in the collection, and writes one line
# per loss to $WORK/losses. It stays up for the whole test, so that a check is quick.
cat > "$WORK/check.py" << 'EOF'
import hashlib, json, os, re, sys

work = sys.argv[1]
col = f"{work}/col"
stages = json.load(open(f"{work}/stages"))

def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha1(f.read()).hexdigest()

def check(report):
    backups = {}
    for d in (col, f"{col}/Backup"):
        if os.path.isdir(d):
            for entry in os.listdir(d):
                m = re.fullmatch(r"(img\d{4})\.(bak|ba\d|b\d\d)", entry)
                if m:
                    backups.setdefault(m.group(1), []).append(f"{d}/{entry}")
    lost = backup_only = 0
    for name, good in stages.items():
        path = f"{col}/{name}.nes"
        held = []
        if os.path.exists(path):
            if digest(path) not in good:
                lost += 1
                print(f"{name}.nes holds none of its contents", file=report)
                continue
            held.append(path)
        for b in backups.get(name, []):
            if digest(b) in good:
                held.append(b)
            else:
                lost += 1
                print(f"{b} holds none of its image's contents", file=report)
        if not held:
            lost += 1
            print(f"{name}: no whole copy left", file=report)
        elif not os.path.exists(path):
            backup_only += 1
    temps = sum(1 for e in os.listdir(col) if e.startswith(".kelvap-"))
    return lost, backup_only, temps

for line in sys.stdin:
    with open(f"{work}/losses", "w") as report:
        print(*check(report), flush=True)
EOF
coproc CHECKER { python3 -u "$WORK/check.py" "$WORK"; }

# One run, killed after a random time up to $1 ms unless it ends first. Sets $status.
run_once() {
  local ms=$((RANDOM % ($1 + 1)))
  (cd "$WORK/col" && exec env KELVAP_HOME="$WORK/home" "$KELVAP" -c -rep -res -ips \
    < /dev/null > /dev/null 2> "$WORK/stderr") &
  local pid=$!
  sleep "$((ms / 1000)).$(printf %03d $((ms % 1000)))"
  kill -KILL "$pid" 2> /dev/null
  wait "$pid" 2> /dev/null
  status=$?
}

fresh() {
  rm -rf "$WORK/col"
  cp -a "$WORK/template" "$WORK/col"
  temps=0
}

# How long one whole run takes: the kill instants are spread over it.
fresh
start=$(date +%s%N)
(cd "$WORK/col" && KELVAP_HOME="$WORK/home" "$KELVAP" -c -rep -res -ips < /dev/null > /dev/null)
whole_ms=$((($(date +%s%N) - start) / 1000000))
((whole_ms < 20)) && whole_ms=20

runs=0 kills=0 images=0 losses=0 passed=0 failed=0 backup_only=0 mid_write=0 other=0
fresh
while ((kills < KILLS)); do
  run_once "$whole_ms"
  runs=$((runs + 1))
  if ((status == 137)); then
    kills=$((kills + 1))
  elif ((status != 0)); then
    other=$((other + 1))
    echo "run $runs ended with exit code $status: $(cat "$WORK/stderr")"
  fi
  echo check >&"${CHECKER[1]}"
  lost='' named=0 temp=0
  read -r lost named temp <&"${CHECKER[0]}"
  images=$((images + IMAGES))
  if [[ -z $lost ]] || ((lost != 0 || (status != 0 && status != 137))); then
    failed=$((failed + 1))
    losses=$((losses + ${lost:-1}))
    echo "run $runs (exit code $status): ${lost:-?} images lost"
    head -20 "$WORK/losses"
  else
    passed=$((passed + 1))
  fi
  backup_only=$((backup_only + named))
  # A kill in the middle of a rewrite leaves its temporary file behind.
  ((temp > temps)) && mid_write=$((mid_write + 1))
  temps=$temp
  # A run that got to its end closes the collection, and a loss is counted once: the next run
  # starts afresh.
  if ((status != 137)) || [[ $lost != 0 ]]; then
    fresh
  fi
done

echo "runs: $runs, kills: $kills, images checked: $images, losses: $losses," \
  "kills in the middle of a rewrite: $mid_write," \
  "images found under their backup's name only: $backup_only, other exit codes: $other"
echo "crash stress: $passed passed, $failed failed"
((failed == 0))
