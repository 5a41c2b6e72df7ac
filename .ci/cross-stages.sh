# Cross-build stages for CI: Windows (MinGW-w64 + wine) and big-endian PowerPC
# (cross g++ + qemu user mode). Source this file from bash, then call the stages:
#
#   source cross-kit/ci-stages.sh
#   cross_install && cross_windows && cross_powerpc && cross_packages && cross_compare
#
# Each stage prints its elapsed time and returns non-zero on failure (with
# `set -e` in the caller, the first failure ends the run). The stages after
# cross_install rely on the builds of the stages before them.
#
# Settings (environment, all optional):
#   CROSS_KIT       folder of this file and the toolchain files (default: its own)
#   CROSS_SRC       the project's source tree (default: the current folder)
#   CROSS_WORK      where builds, GoogleTest prefixes and the wine prefix go
#                   (default: $CROSS_SRC/build-cross)
#   CROSS_MIN_TESTS fewest tests a target must run for its stage to pass (default 150)
#   CROSS_JOBS      parallel jobs (default: nproc)

CROSS_KIT=${CROSS_KIT:-$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)}
CROSS_SRC=${CROSS_SRC:-$PWD}
CROSS_WORK=${CROSS_WORK:-$CROSS_SRC/build-cross}
CROSS_MIN_TESTS=${CROSS_MIN_TESTS:-150}
CROSS_JOBS=${CROSS_JOBS:-$(nproc)}
CROSS_DEMO_FILES=(BIOS PROG MUS00 MUS01 MUS02 MUS03 MUS04 MUS05 MUS06 MUS07 MUS08 MUS09 MUS10
  MUS11 MUS12 MUS13)
CROSS_PPC_SYSROOT=/usr/powerpc-linux-gnu

# Runs "$@" and prints how long it took, keeping its status.
_cross_timed() {
  local name=$1 start status
  shift
  start=$(date +%s.%N)
  echo "== $name"
  "$@"
  status=$?
  printf '== %s: %s after %.1f s\n' "$name" "$([ $status -eq 0 ] && echo done || echo FAILED)" \
    "$(echo "$(date +%s.%N) - $start" | bc)"
  return $status
}

# --- install ------------------------------------------------------------------
# Debian 12 packages. wine64 alone runs 64-bit .exe files: `wine` depends on
# wine64 | wine32, so no i386 architecture is needed (`wine` then prints a
# harmless note that wine32 is missing). Not g++-multilib: it conflicts with the
# PowerPC cross compiler.
_cross_install() {
  local packages=(cmake g++ libgtest-dev g++-mingw-w64-x86-64-posix wine wine64
    g++-powerpc-linux-gnu qemu-user groff-base zip unzip bc) missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null || return 1
  fi
}
cross_install() { _cross_timed "cross: install packages" _cross_install; }

# --- wine -----------------------------------------------------------------------
# One wine server for the whole run, started first, its output detached: a
# server that wine starts on demand inherits the caller's pipes (ctest's
# capture), and every test then waits about 3 s for it to exit, or hangs.
# Debian's `wineserver` script adds -p0 in front of the arguments; the -p after
# it wins (persist until killed). The prefix folder must exist first, or
# `wineserver -p` fails at once (and silently, with its output detached).
cross_wine_start() {
  export WINEPREFIX=${WINEPREFIX:-$CROSS_WORK/wineprefix}
  export WINEDEBUG=-all
  # Wine passes non-ASCII arguments right only under a UTF-8 locale.
  export LANG=C.UTF-8
  export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko install prompt at first start
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1 || { echo "wineserver -p failed" >&2; return 1; }
  # The first start creates the prefix (about 4 s); later starts take 0.1 s.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || { echo "wine does not start" >&2; return 1; }
}
# Only the server of this run's prefix.
cross_wine_stop() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k </dev/null >/dev/null 2>&1
  return 0
}

# --- did the tests really run? ---------------------------------------------------
# An emulator can exit 0 without the program having run. ctest's JUnit file
# holds every test's output; each test that counts as run must have printed
# GoogleTest's "[       OK ]" line, and at least CROSS_MIN_TESTS must have.
cross_check_junit() {
  local junit=$1 label=$2 total run ok failed skipped
  [ -s "$junit" ] || { echo "$label: no test report $junit" >&2; return 1; }
  total=$(grep -c '<testcase ' "$junit")
  run=$(grep -c '<testcase .*status="run"' "$junit")
  failed=$(grep -c '<testcase .*status="fail"' "$junit")
  skipped=$(grep -c '<testcase .*status="\(notrun\|disabled\)"' "$junit")
  ok=$(grep -c '^\[       OK \] ' "$junit")
  echo "$label: $total tests, $run passed ($ok with GoogleTest's OK line), $failed failed, $skipped skipped"
  if [ "$failed" -ne 0 ] || [ "$run" -lt "$CROSS_MIN_TESTS" ] || [ "$ok" -ne "$run" ]; then
    echo "$label: the tests did not all really run and pass (need $CROSS_MIN_TESTS or more)" >&2
    return 1
  fi
}

# Configure, build, run ctest with a JUnit report, check it.
_cross_build_and_test() {
  local label=$1 toolchain=$2 gtest=$3 build=$4 ctest_jobs=$5
  "$CROSS_KIT/build-gtest.sh" "$gtest" "$toolchain" "$CROSS_WORK/gtest-build-$label" || return 1
  cmake -S "$CROSS_SRC" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$gtest" >"$build.configure.log" 2>&1 ||
    { cat "$build.configure.log" >&2; return 1; }
  cmake --build "$build" -j "$CROSS_JOBS" >"$build.build.log" 2>&1 ||
    { tail -n 80 "$build.build.log" >&2; return 1; }
  rm -f "$build/junit.xml"
  ctest --test-dir "$build" -j "$ctest_jobs" --timeout 120 --output-on-failure --no-tests=error \
    --output-junit "$build/junit.xml" >"$build.ctest.log" 2>&1
  local status=$?
  grep -E '^[0-9]+% tests passed|tests failed out of|^\s+[0-9]+ - ' "$build.ctest.log"
  [ $status -eq 0 ] || { grep -B2 -A30 'Failure\|\*\*\*Failed\|Timeout' "$build.ctest.log" | tail -n 120 >&2; }
  cross_check_junit "$build/junit.xml" "$label" && [ $status -eq 0 ]
}

# --- Windows ---------------------------------------------------------------------
_cross_windows() {
  cross_wine_start || return 1
  _cross_build_and_test windows "$CROSS_KIT/mingw-w64-x86_64.cmake" "$CROSS_WORK/gtest-windows" \
    "$CROSS_WORK/build-windows" "$CROSS_JOBS"
}
cross_windows() { _cross_timed "cross: Windows build and tests under wine" _cross_windows; }

# --- PowerPC ---------------------------------------------------------------------
_cross_powerpc() {
  _cross_build_and_test powerpc "$CROSS_KIT/powerpc-linux-gnu.cmake" "$CROSS_WORK/gtest-powerpc" \
    "$CROSS_WORK/build-powerpc" "$CROSS_JOBS"
}
cross_powerpc() { _cross_timed "cross: PowerPC (big-endian) build and tests under qemu" _cross_powerpc; }

# --- packages --------------------------------------------------------------------
# The Windows zip and the native .deb and .tar.gz; the zip's d88cut.exe must cut
# the demo set under wine.
_cross_packages() {
  local native=$CROSS_WORK/build-native-package
  cmake -S "$CROSS_SRC" -B "$native" -DCMAKE_BUILD_TYPE=Release -DD88CUT_BUILD_TESTS=OFF \
    >"$native.configure.log" 2>&1 || { cat "$native.configure.log" >&2; return 1; }
  cmake --build "$native" -j "$CROSS_JOBS" >"$native.build.log" 2>&1 || { tail -n 60 "$native.build.log" >&2; return 1; }
  (cd "$native" && cpack -B "$native/packages" >"$native.cpack.log" 2>&1) ||
    { cat "$native.cpack.log" >&2; return 1; }
  (cd "$CROSS_WORK/build-windows" && cpack -B "$CROSS_WORK/build-windows/packages" \
    >"$CROSS_WORK/build-windows.cpack.log" 2>&1) || { cat "$CROSS_WORK/build-windows.cpack.log" >&2; return 1; }
  ls -l "$native"/packages/*.deb "$native"/packages/*.tar.gz "$CROSS_WORK"/build-windows/packages/*.zip || return 1
  dpkg-deb -c "$native"/packages/*.deb | awk '{print $6}'
  unzip -l "$CROSS_WORK"/build-windows/packages/*.zip

  local unpacked=$CROSS_WORK/zip-check
  rm -rf "$unpacked" && mkdir -p "$unpacked/cut"
  unzip -q "$CROSS_WORK"/build-windows/packages/*.zip -d "$unpacked" || return 1
  local exe
  exe=$(find "$unpacked" -name d88cut.exe | head -n 1)
  [ -n "$exe" ] || { echo "no d88cut.exe in the zip" >&2; return 1; }
  "$native/make_demo_image" "$unpacked/cut/demo.d88" >/dev/null || return 1
  (cd "$unpacked/cut" && wine "$exe" demo.d88 </dev/null >stdout.txt 2>stderr.txt) ||
    { echo "the zip's d88cut.exe failed on the demo set" >&2; cat "$unpacked/cut/stderr.txt" >&2; return 1; }
  local name
  for name in "${CROSS_DEMO_FILES[@]}"; do
    [ -f "$unpacked/cut/$name" ] || { echo "the zip's d88cut.exe did not write $name" >&2; return 1; }
  done
  echo "the zip's d88cut.exe cut all ${#CROSS_DEMO_FILES[@]} files of the demo set"
}
cross_packages() { _cross_timed "cross: packages (zip, deb, tar.gz)" _cross_packages; }

# --- the same bytes on every target -----------------------------------------------
# The demo image each target writes and the 16 files each target cuts from it,
# compared by sha256 with a native build's.
_cross_demo_sums() {
  local label=$1 folder=$2 maker=$3 cutter=$4
  shift 4
  local runner=("$@")
  rm -rf "$folder" && mkdir -p "$folder"
  (cd "$folder" && "${runner[@]}" "$maker" demo.d88 </dev/null >/dev/null &&
    "${runner[@]}" "$cutter" demo.d88 </dev/null >/dev/null) ||
    { echo "$label: the demo run failed" >&2; return 1; }
  (cd "$folder" && sha256sum demo.d88 "${CROSS_DEMO_FILES[@]}") >"$folder.sha256" ||
    { echo "$label: files missing" >&2; return 1; }
}
_cross_compare() {
  local native=$CROSS_WORK/build-native-package status=0 label
  _cross_demo_sums native "$CROSS_WORK/demo-native" "$native/make_demo_image" "$native/d88cut" ||
    return 1
  _cross_demo_sums windows "$CROSS_WORK/demo-windows" "$CROSS_WORK/build-windows/make_demo_image.exe" \
    "$CROSS_WORK/build-windows/d88cut.exe" wine || return 1
  _cross_demo_sums powerpc "$CROSS_WORK/demo-powerpc" "$CROSS_WORK/build-powerpc/make_demo_image" \
    "$CROSS_WORK/build-powerpc/d88cut" qemu-ppc -L "$CROSS_PPC_SYSROOT" || return 1
  for label in windows powerpc; do
    if diff -u "$CROSS_WORK/demo-native.sha256" "$CROSS_WORK/demo-$label.sha256"; then
      echo "$label: demo image and all ${#CROSS_DEMO_FILES[@]} files match the native build"
    else
      echo "$label: the demo files differ from the native build's" >&2
      status=1
    fi
  done
  return $status
}
cross_compare() { _cross_timed "cross: demo sha256 against the native build" _cross_compare; }
