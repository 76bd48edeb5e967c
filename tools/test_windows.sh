#!/usr/bin/env bash
# Cross-builds Kelvap and its tests for Windows with MinGW-w64 and runs the tests under Wine.
# Needs Debian's g++-mingw-w64-x86-64-posix, wine, wine64, libz-mingw-w64-dev (zlib's Windows
# build) and dpkg-dev, and the pugixml, utf8proc, xz-utils (liblzma) and libarchive sources (Debian
# has no Windows build of them): PUGIXML_SOURCE, UTF8PROC_SOURCE, XZ_SOURCE and LIBARCHIVE_SOURCE
# name their folders, or they are fetched from the Debian archive with apt-get source, Debian's
# own patches applied. Builds in build-windows/ (KELVAP_WINDOWS_BUILD names another folder); the
# libraries built there are kept for later runs. Each step prints how long it took.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
jobs="${JOBS:-2}"
out="${KELVAP_WINDOWS_BUILD:-$top/build-windows}"
toolchain="$top/cmake/mingw-w64-x86_64.cmake"
gtest_prefix="$out/googletest"
pugixml_prefix="$out/pugixml"
utf8proc_prefix="$out/utf8proc"
lzma_prefix="$out/liblzma"
libarchive_prefix="$out/libarchive"
mkdir -p "$out"
generator=()
if command -v ninja >/dev/null; then
  generator=(-G Ninja)
fi
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # The C libraries' builds take it from the environment.
  export CMAKE_C_COMPILER_LAUNCHER=ccache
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

# A library's sources from the Debian archive, through a source list of this build's own, unpacked
# with Debian's patches (its security fixes among them); prints the folder that holds them.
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
  rm -rf "$out/$package-src/source"
  dpkg-source --no-check -x "$(ls "$out/$package-src/${package}_"*.dsc | head -1)" \
    "$out/$package-src/source" >/dev/null
  echo "$out/$package-src/source"
}

# Builds a library from its sources as a static Windows library installed under a prefix; further
# arguments are options for its CMake. With BUILD_TARGET set only that target is built, and the
# caller installs it.
build_static() {
  local name="$1" source="$2" prefix="$3"
  shift 3
  cmake -S "$source" -B "$out/$name-build" "${generator[@]}" "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  if [ -n "${BUILD_TARGET:-}" ]; then
    cmake --build "$out/$name-build" -j"$jobs" --target "$BUILD_TARGET"
  else
    cmake --build "$out/$name-build" -j"$jobs"
    cmake --install "$out/$name-build" >/dev/null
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

# zlib comes built for Windows from Debian (libz-mingw-w64-dev); the toolchain takes its static
# library.
if [ ! -f /usr/x86_64-w64-mingw32/lib/libz.a ]; then
  echo "$0: zlib for Windows is not installed (Debian: libz-mingw-w64-dev)" >&2
  exit 1
fi

# liblzma from xz-utils, for the LZMA and LZMA2 of 7z archives: the library alone, without the xz
# programs.
if [ ! -f "$lzma_prefix/lib/liblzma.a" ]; then
  step "liblzma for Windows"
  if [ ! -f "${XZ_SOURCE:-}/CMakeLists.txt" ]; then
    XZ_SOURCE="$(fetch_source xz-utils)"
  fi
  BUILD_TARGET=liblzma build_static liblzma "$XZ_SOURCE" "$lzma_prefix" -DBUILD_TESTING=OFF
  cmake --install "$out/liblzma-build" --component liblzma_Development >/dev/null
fi

# libarchive reads 7z archives: its static library alone, with zlib and liblzma and none of the
# optional libraries (crypto, XML, iconv, regular expressions) that reading images does not need,
# nor its programs and tests.
if [ ! -f "$libarchive_prefix/lib/libarchive.a" ]; then
  step "libarchive for Windows"
  if [ ! -f "${LIBARCHIVE_SOURCE:-}/CMakeLists.txt" ]; then
    LIBARCHIVE_SOURCE="$(fetch_source libarchive)"
  fi
  off=()
  for feature in OPENSSL MBEDTLS NETTLE CNG LIBB2 LZ4 LZO ZSTD BZip2 LIBXML2 EXPAT PCREPOSIX \
    LIBGCC ICONV ACL XATTR TAR CPIO CAT TEST INSTALL; do
    off+=("-DENABLE_$feature=OFF")
  done
  BUILD_TARGET=archive_static build_static libarchive "$LIBARCHIVE_SOURCE" "$libarchive_prefix" \
    "${off[@]}" -DPOSIX_REGEX_LIB=NONE -DCMAKE_FIND_ROOT_PATH="$lzma_prefix"
  mkdir -p "$libarchive_prefix/include" "$libarchive_prefix/lib"
  cp "$LIBARCHIVE_SOURCE/libarchive/archive.h" "$LIBARCHIVE_SOURCE/libarchive/archive_entry.h" \
    "$libarchive_prefix/include/"
  cp "$(find "$out/libarchive-build" -name 'libarchive_static.a' | head -1)" \
    "$libarchive_prefix/lib/libarchive.a"
fi

step "Kelvap for Windows"
cmake -S . -B "$out/kelvap" "${generator[@]}" "${launcher[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVAP_WERROR=ON -DKELVAP_TESTS=ON \
  -DCMAKE_FIND_ROOT_PATH="$gtest_prefix;$pugixml_prefix;$utf8proc_prefix;$lzma_prefix;$libarchive_prefix" \
  >/dev/null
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
