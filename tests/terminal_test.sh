#!/usr/bin/env bash
# Runs kelvap in a real terminal (a private tmux server, 100x40) and checks what the screen
# shows: the two pauses of the help screen, Esc and Ctrl+C stopping a run or the help, the
# progress row of a long run (and none in a pipe or on a dumb terminal), quiet mode, the window
# title and the terminal's settings back at every end, a pager left in charge of the terminal.
# Usage: terminal_test.sh path/to/kelvap
set -u

if [[ $# -ne 1 || ! -x $1 ]]; then
  echo "usage: $0 path/to/kelvap" >&2
  exit 2
fi
if ! command -v tmux > /dev/null; then
  echo "terminal tests: tmux is not installed (it is needed to run kelvap in a real terminal)"
  exit 1
fi

KELVAP=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kelvap-terminal.XXXXXX")
# The same paths quoted for the command lines typed into the terminal's shell.
Q_KELVAP=$(printf %q "$KELVAP")
Q_WORK=$(printf %q "$WORK")
SOCKET=kelvap-test-$$
MANY=500
REPEATS=40
TREE_DIRS=20
# The progress row: images done of the total, and more after it.
ROW='^[0-9]+ of [0-9]+ images'
passed=0
failed=0

cleanup() {
  tmux -L "$SOCKET" kill-server 2> /dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

tm() { tmux -L "$SOCKET" -f /dev/null "$@"; }

screen() { tm capture-pane -p -t kt | sed 's/ *$//'; }

# Waits until the screen has a line matching the extended regular expression $1, at most $2 s.
wait_for() {
  local deadline=$((SECONDS + $2))
  until screen | grep -Eq -- "$1"; do
    if ((SECONDS >= deadline)); then
      return 1
    fi
    sleep 0.1
  done
}

# Waits until the command started by `start` has ended, at most $1 s.
wait_done() {
  local deadline=$((SECONDS + $1))
  until [[ -f $WORK/rc ]]; do
    if ((SECONDS >= deadline)); then
      return 1
    fi
    sleep 0.1
  done
}

# Starts a command line in the pane on a cleared screen. When it ends, its exit code goes to
# $WORK/rc and the terminal's settings to $WORK/stty.after.
start() {
  rm -f "$WORK/rc" "$WORK/rc.tmp"
  tm clear-history -t kt
  # One argument: tmux would take a trailing ";" for the end of its own command.
  tm send-keys -t kt -l "printf '\\033[H\\033[2J'; $1; echo \$? > $Q_WORK/rc.tmp; \
stty -g > $Q_WORK/stty.after; mv $Q_WORK/rc.tmp $Q_WORK/rc"
  tm send-keys -t kt Enter
}

pass() {
  echo "ok: $1"
  passed=$((passed + 1))
}

# Reports a failed check with what the screen shows.
fail() {
  echo "FAILED: $1"
  echo "--- screen ---"
  screen
  echo "--------------"
  failed=$((failed + 1))
}

# The run ended with exit code $3 (default 0) and left the terminal's settings as they were.
ended_cleanly() {
  if ! wait_done "$2"; then
    fail "$1: kelvap did not end within $2 s"
    return 1
  fi
  local rc
  rc=$(cat "$WORK/rc")
  if [[ $rc != "${3:-0}" ]]; then
    fail "$1: exit code $rc"
    return 1
  fi
  if ! cmp -s "$WORK/stty.before" "$WORK/stty.after"; then
    fail "$1: terminal settings not restored: $(cat "$WORK/stty.after")"
    return 1
  fi
}

# The line that follows the first line equal to $1 on the screen.
line_after() { screen | awk -v want="$1" 'found { print; exit } $0 == want { found = 1 }'; }

# N of "Stopped after N images" in the summary, empty without one.
stopped_after() {
  screen | awk '/^Stopped after [0-9]+ images?$/ { print $3; exit }'
}

# Writes $2 minimal images (header and one 16 KiB PRG bank) into directory $1.
make_images() {
  mkdir -p "$1"
  if command -v python3 > /dev/null; then
    python3 - "$1" "$2" << 'EOF'
import sys
image = b"NES\x1a\x01\x00" + bytes(10) + bytes(16384)
for i in range(int(sys.argv[2])):
    with open("%s/image%04d.nes" % (sys.argv[1], i), "wb") as f:
        f.write(image)
EOF
  else
    { printf 'NES\032\001'; head -c 16395 /dev/zero; } > "$1/image0000.nes"
    for ((i = 1; i < $2; i++)); do
      cp "$1/image0000.nes" "$(printf '%s/image%04d.nes' "$1" "$i")"
    done
  fi
}

test_help_pauses() {
  local name="help screen pauses twice"
  start "$Q_KELVAP -h"
  if ! wait_for '^Press any key to continue$' 20; then
    fail "$name: no first prompt"
    return
  fi
  sleep 0.5  # it must still be waiting
  if [[ -f $WORK/rc ]] || screen | grep -q 'Sorts ROMs by mapper'; then
    fail "$name: did not wait at the first prompt"
    return
  fi
  if [[ $(line_after '-sort[mb]      Sorts ROMs into directories by region or type') != \
    'Press any key to continue' ]]; then
    fail "$name: first prompt not after help line 21"
    return
  fi
  tm send-keys -t kt x
  if ! wait_for '^-h,-\?,-help    Displays this screen$' 10; then
    fail "$name: help did not go on after a key"
    return
  fi
  if [[ $(line_after '-sort[mb]      Sorts ROMs into directories by region or type') != \
    '                  m- Sorts ROMs by mapper # as well' ]]; then
    fail "$name: the first prompt's row was not blanked and reused"
    return
  fi
  if ! wait_for '^Press any key to continue$' 10; then
    fail "$name: no second prompt"
    return
  fi
  sleep 0.5
  if [[ -f $WORK/rc ]] || screen | grep -q 'Filename can include wildcards'; then
    fail "$name: did not wait at the second prompt"
    return
  fi
  tm send-keys -t kt Enter
  ended_cleanly "$name" 10 || return
  if [[ $(line_after '-h,-?,-help    Displays this screen') != '' ]] ||
    [[ $(line_after '') == 'Press any key to continue' ]] ||
    screen | grep -q 'Press any key' ||
    ! screen | grep -q '^file names are allowed.  If no filename is given, (\*.nes) is assumed.$'; then
    fail "$name: the end of the help is not as expected"
    return
  fi
  pass "$name"
}

# Starts a run over the many images, given $1 times, waits for its first listing line, then
# sends the key $2. The run is long only in case the key fails to stop it.
run_and_press() {
  start "$Q_KELVAP -sub$(for ((i = 0; i < $1; i++)); do printf ' %s/many/' "$Q_WORK"; done)"
  wait_for '^image[0-9]{4}\.nes ' 30 || return 1
  tm send-keys -t kt "$2"
}

# Esc, or Ctrl+C as a key, stops a run after the image in hand: summary, exit code 130.
test_key_stops_run() {
  local name="$1 stops a run"
  if ! run_and_press "$REPEATS" "$1"; then
    fail "$name: no listing line"
    return
  fi
  ended_cleanly "$name" 60 130 || return
  local stopped
  stopped=$(stopped_after)
  if ! screen | grep -Eq '^Finished in .*seconds?\.$' || [[ -z $stopped ]]; then
    fail "$name: no summary with 'Stopped after N images'"
  elif ((stopped < 1 || stopped >= MANY * REPEATS)); then
    fail "$name: stopped after $stopped of $((MANY * REPEATS)) images"
  else
    pass "$name (after $stopped of $((MANY * REPEATS)) images)"
  fi
}

# A run long enough for the progress row: checksums over the tree, $REPEATS times, quiet;
# $1 goes in front of kelvap, $2 after its arguments.
long_run() {
  start "$1 $Q_KELVAP -q -c -sub$(for ((i = 0; i < REPEATS; i++)); do printf ' %s/tree/' "$Q_WORK"; done)$2"
}

# The last line on the screen that is not empty.
last_line() { screen | grep -v '^$' | tail -1; }

# The row shows at the bottom while the run goes, with MB/s and the time left, and is gone after.
test_progress_row() {
  local name="a long run shows its progress row at the bottom, cleared at the end"
  long_run "" ""
  local deadline=$((SECONDS + 30))
  until last_line | grep -Eq "$ROW  [0-9]+\.[0-9] MB/s  [0-9:]+ left$"; do
    if ((SECONDS >= deadline)); then
      fail "$name: no progress row on the last line"
      return
    fi
    sleep 0.1
  done
  tm send-keys -t kt Escape
  ended_cleanly "$name" 60 130 || return
  if screen | grep -Eq "$ROW" || ! screen | grep -q '^Finished in'; then
    fail "$name: expected the summary and no progress row"
    return
  fi
  pass "$name"
}

# No row where the terminal cannot move the cursor, nor into a pipe: the run is stopped by
# SIGINT after a few seconds.
test_no_row_without_terminal() {
  local name="TERM=dumb and a pipe get no progress row"
  long_run "TERM=dumb timeout --foreground --preserve-status -s INT 4" ""
  sleep 2.5
  if screen | grep -Eq "$ROW"; then
    fail "$name: a progress row on a dumb terminal"
    return
  fi
  ended_cleanly "$name (TERM=dumb)" 60 130 || return
  long_run "timeout --foreground --preserve-status -s INT 3" " | cat > $Q_WORK/piped.txt"
  ended_cleanly "$name (pipe)" 60 || return
  if grep -Eq "$ROW" "$WORK/piped.txt" || grep -q $'\r' "$WORK/piped.txt" ||
    ! grep -q '^Stopped after' "$WORK/piped.txt"; then
    fail "$name: the piped output is not a plain summary: $(head -c 300 "$WORK/piped.txt")"
    return
  fi
  pass "$name"
}

# Quiet, a short run shows the path headers and the summary only.
test_quiet_mode() {
  local name="quiet mode shows the path headers and the summary"
  start "$Q_KELVAP -q -sub $Q_WORK/quiet/"
  ended_cleanly "$name" 60 || return
  if [[ $(line_after "$WORK/quiet/a/*.nes") != '' || $(line_after "$WORK/quiet/b/*.nes") != '' ]] ||
    screen | grep -Eq '^image|ROMs scanned' || ! screen | grep -q '^65 ROMs found$'; then
    fail "$name: expected headers, empty lines and the summary of 65 images"
    return
  fi
  pass "$name"
}

title() { tm display -p -t kt '#{pane_title}'; }

# Ctrl+C at a pause of the help ends it, as a stop: exit code 130.
test_ctrl_c_at_help_pause() {
  local name="Ctrl+C at the help's pause ends it"
  start "$Q_KELVAP -h"
  if ! wait_for '^Press any key to continue$' 20; then
    fail "$name: no prompt"
    return
  fi
  tm send-keys -t kt C-c
  ended_cleanly "$name" 10 130 && pass "$name"
}

# The terminal's own title is back after a whole run, a stop and a fatal error.
test_title_restored() {
  local name="window title restored"
  local case rc
  for case in "0 $Q_KELVAP -c $Q_WORK/quiet/a/" \
    "2 KELVAP_HOME=$Q_WORK/badhome $Q_KELVAP -c $Q_WORK/quiet/a/"; do
    rc=${case%% *}
    start "printf '\\033]0;before\\a'; ${case#* }"
    ended_cleanly "$name (exit code $rc)" 30 "$rc" || return
    if [[ $(title) != before ]]; then
      fail "$name (exit code $rc): the title is '$(title)'"
      return
    fi
  done
  pass "$name"
}

# Output into a pager: kelvap leaves the terminal to it, and after quitting the pager the
# terminal's settings are as before.
test_pipe_to_pager() {
  local name="kelvap | less, then quitting, leaves stty -a as before"
  start "stty -a > $Q_WORK/stty-a.before; $Q_KELVAP -sub $Q_WORK/many/ | LESS= less; \
stty -a > $Q_WORK/stty-a.after"
  if ! wait_for '^image[0-9]{4}\.nes ' 30; then
    fail "$name: the pager shows no listing"
    return
  fi
  tm send-keys -t kt q
  ended_cleanly "$name" 30 || return
  if ! diff "$WORK/stty-a.before" "$WORK/stty-a.after" > "$WORK/stty-a.diff"; then
    fail "$name: $(cat "$WORK/stty-a.diff")"
    return
  fi
  pass "$name"
}

test_terminal_modes_restored() {
  local name="terminal modes restored after the runs"
  start "stty -a | tr ' ;' '\\n\\n' | grep -Ex -- '-?(icanon|echo|isig)' | sort | paste -sd ' '"
  if ! wait_done 10; then
    fail "$name: stty did not end"
  elif ! screen | grep -qx 'echo icanon isig'; then
    fail "$name: stty -a does not show icanon echo isig"
  else
    pass "$name"
  fi
}

mkdir -p "$WORK/home" "$WORK/start" "$WORK/badhome/kelvap.cfg/x"  # a configuration that is fatal
make_images "$WORK/many" "$MANY"
make_images "$WORK/quiet/a" 40
make_images "$WORK/quiet/b" 25
# The tree of the long runs: directories of second names of the many images.
for ((d = 0; d < TREE_DIRS; d++)); do
  mkdir -p "$WORK/tree/d$d"
  ln "$WORK"/many/*.nes "$WORK/tree/d$d/"
done

if ! tm new-session -d -s kt -x 100 -y 40 -c "$WORK/start" \
  "exec env TERM=xterm KELVAP_HOME=$Q_WORK/home HISTFILE= PS1='$ ' bash --norc --noprofile"; then
  echo "terminal tests: cannot start tmux"
  exit 1
fi
if ! wait_for '^\$' 10; then
  fail "the shell in tmux did not start"
else
  tm send-keys -t kt -l "stty -g > $Q_WORK/stty.before"
  tm send-keys -t kt Enter
  for ((i = 0; i < 100; i++)); do
    [[ -s $WORK/stty.before ]] && break
    sleep 0.1
  done

  test_help_pauses
  test_key_stops_run Escape
  test_key_stops_run C-c
  test_ctrl_c_at_help_pause
  test_quiet_mode
  test_progress_row
  test_no_row_without_terminal
  test_title_restored
  test_pipe_to_pager
  test_terminal_modes_restored
fi

echo "terminal tests: $passed passed, $failed failed"
((failed == 0))
