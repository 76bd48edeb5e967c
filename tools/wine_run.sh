#!/bin/sh
# Runs a Windows test program under Wine. Wine now and then fails to start a program under load:
# it prints nothing, or only a message of its own ("wine client error: ... Connection reset by
# peer" when its server went away). A program that failed before GoogleTest printed its first
# banner line never ran a test; it is started again, twice at most. Any other outcome stands.
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
tries=0
while :; do
  wine "$@" >"$out" 2>&1
  code=$?
  tries=$((tries + 1))
  if [ "$code" -eq 0 ] || [ "$tries" -ge 3 ] || grep -q '^\[==========\]' "$out"; then
    break
  fi
  echo "wine_run.sh: Wine ran no test (exit $code); starting it again" >&2
  sed 's/^/wine_run.sh:   /' "$out" >&2
done
cat "$out"
exit "$code"
