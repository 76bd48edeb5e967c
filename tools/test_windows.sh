#!/usr/bin/env bash
# Cross-builds Kelvap and its tests for Windows with MinGW-w64 and runs the tests under Wine.
# Needs Debian's g++-mingw-w64-x86-64-posix, wine and wine64, and the pugixml and utf8proc
# sources (Debian has no Windows build of them): PUGIXML_SOURCE and UTF8PROC_SOURCE name their
# folders, or they are fetched from the Debian archive with apt-get source. Builds in build-windows/ (KELVAP_WINDOWS_BUILD names
# another folder). Each step prints how long it took.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
jobs="${JOBS:-2}"
out="${KELVAP_WINDOWS_BUILD:-$top/build-windows}"
toolchain="$top/cmake/mingw-w64-x86_64.cmake"
gtest_prefix="$out/googletest"
pugixml_prefix="$out/pugixml"
utf8proc_prefix="$out/utf8proc"
mkdir -p "$out"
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
  step_start=0
}

# A library's sources from the Debian archive, through a source list of this build's own; prints
# the folder that holds their CMakeLists.txt.
fetch_source() {
  local package="$1"
  local apt="$out/apt"
  mkdir -p "$apt/lists/partial" "$out/$package-src"
  cat >"$apt/deb-src.sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  local options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt"
    -o "Dir::State::Lists=$apt/lists" -q)
  if [ ! -d "$apt/lists" ] || [ -z "$(ls "$apt/lists" 2>/dev/null | grep -v partial)" ]; then
    apt-get "${options[@]}" update >/dev/null
  fi
  (cd "$out/$package-src" && apt-get "${options[@]}" source --download-only "$package" >/dev/null)
  tar -xzf "$out/$package-src/${package}_"*.orig.tar.gz -C "$out/$package-src"
  dirname "$(ls "$out/$package-src"/*/CMakeLists.txt | head -1)"
}

# Builds a library from its sources as a static Windows library installed under a prefix.
build_static() {
  local name="$1" source="$2" prefix="$3"
  cmake -S "$source" -B "$out/$name-build" "${generator[@]}" "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF >/dev/null
  cmake --build "$out/$name-build" -j"$jobs"
  cmake --install "$out/$name-build" >/dev/null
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

# pugixml likewise.
if [ ! -f "$pugixml_prefix/lib/cmake/pugixml/pugixml-config.cmake" ]; then
  step "pugixml for Windows"
  if [ ! -f "${PUGIXML_SOURCE:-}/CMakeLists.txt" ]; then
    PUGIXML_SOURCE="$(fetch_source pugixml)"
  fi
  build_static pugixml "$PUGIXML_SOURCE" "$pugixml_prefix"
fi

# utf8proc likewise, as a static library.
if [ ! -f "$utf8proc_prefix/include/utf8proc.h" ]; then
  step "utf8proc for Windows"
  if [ ! -f "${UTF8PROC_SOURCE:-}/CMakeLists.txt" ]; then
    UTF8PROC_SOURCE="$(fetch_source utf8proc)"
  fi
  build_static utf8proc "$UTF8PROC_SOURCE" "$utf8proc_prefix"
fi

step "Kelvap for Windows"
cmake -S . -B "$out/kelvap" "${generator[@]}" "${launcher[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVAP_WERROR=ON -DKELVAP_TESTS=ON \
  -DCMAKE_FIND_ROOT_PATH="$gtest_prefix;$pugixml_prefix;$utf8proc_prefix" >/dev/null
cmake --build "$out/kelvap" -j"$jobs"

step "Wine prefix"
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-$out/wine}"
scratch="$out/scratch-drive"
cleanup() {
  wineserver -k 2>/dev/null || true
  if mountpoint -q "$scratch" 2>/dev/null; then
    umount "$scratch" || true
  fi
}
trap cleanup EXIT
# One Wine server for the whole run, and a ready prefix, instead of one per test. Its programs
# keep no handle on this script's output, which would hold a pipe reading it open. A server
# still ending refuses to be made persistent: the tests then only start a little slower.
wineserver -w
wineserver -p >/dev/null 2>&1 </dev/null || echo "$0: the Wine server is not kept between tests"
wineboot -i >/dev/null 2>&1 </dev/null
# A drive of its own on a small tmpfs, for the move onto a full drive (mounting needs root).
mkdir -p "$scratch"
if mountpoint -q "$scratch" || mount -t tmpfs -o size=512k kelvap-scratch "$scratch" 2>/dev/null; then
  ln -sfn "$scratch" "$WINEPREFIX/dosdevices/k:"
  export KELVAP_SCRATCH_DRIVE='K:\'
else
  echo "$0: cannot mount a tmpfs (not root?): the test of a full drive is skipped"
fi

step "Tests under Wine"
ctest --test-dir "$out/kelvap" --output-on-failure -j"$jobs" </dev/null
finish_step
