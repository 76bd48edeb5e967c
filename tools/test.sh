#!/usr/bin/env bash
# Builds Kelvap and runs every test twice: a normal build, then one under AddressSanitizer and
# UndefinedBehaviorSanitizer; then the Windows build's tests under Wine (tools/test_windows.sh)
# where the MinGW-w64 compiler and Wine are installed.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
jobs="${JOBS:-2}"
for variant in release sanitize; do
  dir="build-test-$variant"
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVAP_WERROR=ON -DKELVAP_TESTS=ON)
  if [ "$variant" = sanitize ]; then
    flags+=(-DKELVAP_SANITIZE=ON)
  fi
  echo "== $variant build"
  cmake -S . -B "$dir" "${flags[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs"
  echo "== $variant tests"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs"
done

missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
command -v wine >/dev/null || missing+=(wine)
command -v wineserver >/dev/null || missing+=(wine64)
[ -f /usr/x86_64-w64-mingw32/lib/libz.a ] || missing+=(libz-mingw-w64-dev)
command -v dpkg-source >/dev/null || missing+=(dpkg-dev)
if [ "${#missing[@]}" -gt 0 ]; then
  echo "== Windows build and tests skipped: not installed: ${missing[*]} (.ci/run installs them)"
  exit 0
fi
JOBS="$jobs" KELVAP_WINDOWS_BUILD="$top/build-test-windows" bash tools/test_windows.sh
