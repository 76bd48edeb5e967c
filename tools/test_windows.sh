#!/usr/bin/env bash
# Cross-builds Kelvap and its tests for Windows with MinGW-w64 and runs the tests under Wine.
# Needs Debian's g++-mingw-w64-x86-64-posix, wine and wine64, and the pugixml sources (Debian
# has no Windows build of it): PUGIXML_SOURCE names their folder. Builds in build-windows/.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
jobs="${JOBS:-2}"
out="$top/build-windows"
toolchain="$top/cmake/mingw-w64-x86_64.cmake"
gtest_prefix="$out/googletest"
pugixml_prefix="$out/pugixml"
generator=()
if command -v ninja >/dev/null; then
  generator=(-G Ninja)
fi
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

step_start=0
step() {
  finish_step
  step_name="$1"
  step_start=$(date +%s)
  echo "== $step_name"
}
finish_step() {
  if [ "$step_start" -ne 0 ]; then
    echo "== $step_name: $(($(date +%s) - step_start)) s"
  fi
}

# GoogleTest is built once from Debian's sources; a later run reuses it.
if [ ! -f "$gtest_prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
  step "GoogleTest for Windows"
  cmake -S /usr/src/googletest -B "$out/googletest-build" "${generator[@]}" "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$gtest_prefix" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF \
    >/dev/null
  cmake --build "$out/googletest-build" -j"$jobs"
  cmake --install "$out/googletest-build" >/dev/null
fi

# pugixml likewise, from the sources given.
if [ ! -f "$pugixml_prefix/lib/cmake/pugixml/pugixml-config.cmake" ]; then
  if [ ! -f "${PUGIXML_SOURCE:-}/CMakeLists.txt" ]; then
    echo "$0: set PUGIXML_SOURCE to the pugixml sources to build them for Windows" >&2
    exit 2
  fi
  step "pugixml for Windows"
  cmake -S "$PUGIXML_SOURCE" -B "$out/pugixml-build" "${generator[@]}" "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$pugixml_prefix" -DBUILD_SHARED_LIBS=OFF >/dev/null
  cmake --build "$out/pugixml-build" -j"$jobs"
  cmake --install "$out/pugixml-build" >/dev/null
fi

step "Kelvap for Windows"
cmake -S . -B "$out/kelvap" "${generator[@]}" "${launcher[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_FIND_ROOT_PATH="$gtest_prefix;$pugixml_prefix" >/dev/null
cmake --build "$out/kelvap" -j"$jobs"

step "Tests under Wine"
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-$out/wine}"
# One Wine server for the whole run, started with a ready prefix, instead of one per test.
wineboot -i >/dev/null 2>&1
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
ctest --test-dir "$out/kelvap" --output-on-failure -j"$jobs"
finish_step
