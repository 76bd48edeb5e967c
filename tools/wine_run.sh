#!/bin/sh
# Runs a Windows test program under Wine. A program that printed nothing at all and failed never
# ran (every test program prints before its first test): Wine failed to start it, as it now and
# then does under load. Such a start is tried once more; any other outcome stands as it is.
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
wine "$@" >"$out" 2>&1
code=$?
if [ "$code" -ne 0 ] && [ ! -s "$out" ]; then
  echo "wine_run.sh: Wine started nothing (exit $code); trying once more" >&2
  wine "$@" >"$out" 2>&1
  code=$?
fi
cat "$out"
exit "$code"
