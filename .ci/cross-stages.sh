# shellcheck shell=bash
# The cross-build stages of CI: Windows (MinGW-w64, tests under wine) and
# 32-bit big-endian PowerPC Linux (tests under qemu user mode), the packages,
# and the demo's files compared across the builds. Sourced by .ci/run, which
# calls the stages in order, from the project root; each relies on the ones
# before it and returns non-zero on failure.
#
# Settings (environment, all optional):
#   CROSS_WORK  where the cross builds, their GoogleTest prefixes and the wine
#               prefix go (default: build-cross)
#   CROSS_JOBS  parallel jobs (default: nproc)

CROSS_WORK=${CROSS_WORK:-$PWD/build-cross}
CROSS_JOBS=${CROSS_JOBS:-$(nproc)}
CROSS_DEMO_FILES=(BIOS PROG MUS00 MUS01 MUS02 MUS03 MUS04 MUS05 MUS06 MUS07 MUS08 MUS09 MUS10
  MUS11 MUS12 MUS13)
CROSS_PPC_SYSROOT=/usr/powerpc-linux-gnu
CROSS_WINDOWS_BUILD=$CROSS_WORK/build-windows
CROSS_POWERPC_BUILD=$CROSS_WORK/build-powerpc
CROSS_PACKAGE_BUILD=$CROSS_WORK/build-package

# --- wine -----------------------------------------------------------------------
# One wine server for the whole run, started first with its output detached: a
# server that wine starts on demand inherits the caller's pipes (ctest's
# capture), and every test then waits about 3 s for it to exit, or hangs.
# Debian's `wineserver` script adds -p0 in front of the arguments; the -p after
# it wins (persist until killed). The prefix folder must exist first, or
# `wineserver -p` fails at once (silently, with its output detached).
cross_wine_start() {
  export WINEPREFIX=$CROSS_WORK/wineprefix
  export WINEDEBUG=-all
  # Wine passes non-ASCII arguments right only under a UTF-8 locale; the ANSI
  # code page it then gives programs is 1252, not 932.
  export LANG=C.UTF-8
  unset LC_ALL
  # No Mono or Gecko install prompt when the prefix is made.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  # A server left by an earlier run in this prefix would refuse a second one.
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -p </dev/null >/dev/null 2>&1 || {
    echo "wineserver -p failed" >&2
    return 1
  }
  CROSS_WINE_STARTED=1
  # The first start makes the prefix (a few seconds); later ones take 0.1 s.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || {
    echo "wine does not start" >&2
    return 1
  }
}

# Stops the server of this run's prefix only.
cross_wine_stop() {
  if [ -n "${CROSS_WINE_STARTED:-}" ]; then
    wineserver -k </dev/null >/dev/null 2>&1 || true
    CROSS_WINE_STARTED=
  fi
}

# --- did the tests really run? ---------------------------------------------------
# An emulator can exit 0 without the program having run, and test discovery
# that fails under it finds fewer tests. So the JUnit report of the cross
# run must list as many tests as the native build has (`want`), none failed,
# and every test counted as passed must have printed GoogleTest's OK line.
cross_check_junit() {
  local junit=$1 label=$2 want=$3 total run ok failed skipped
  [ -s "$junit" ] || {
    echo "$label: no test report $junit" >&2
    return 1
  }
  total=$(grep -c '<testcase ' "$junit" || true)
  run=$(grep -c '<testcase .*status="run"' "$junit" || true)
  failed=$(grep -c '<testcase .*status="fail"' "$junit" || true)
  skipped=$(grep -c '<testcase .*status="\(notrun\|disabled\)"' "$junit" || true)
  ok=$(grep -c '^\[       OK \] ' "$junit" || true)
  echo "$label: $total tests: $run passed ($ok printed GoogleTest's OK line), $failed failed," \
    "$skipped skipped; the native build has $want"
  if [ "$total" -ne "$want" ] || [ "$failed" -ne 0 ] || [ "$run" -eq 0 ] || [ "$ok" -ne "$run" ]; then
    echo "$label: the tests did not all really run and pass" >&2
    return 1
  fi
}

# Configures, builds and runs the tests of one cross build with a JUnit
# report, then checks the report; the reasons of the skipped tests go to the
# log.
cross_build_and_test() {
  local label=$1 toolchain=$2 build=$3 want=$4 status=0
  .ci/build-gtest.sh "$CROSS_WORK/gtest-$label" "$toolchain" "$CROSS_WORK/gtest-build-$label" ||
    return 1
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$PWD/$toolchain" \
    -DCMAKE_PREFIX_PATH="$CROSS_WORK/gtest-$label" >"$build.configure.log" 2>&1 || {
    cat "$build.configure.log" >&2
    return 1
  }
  cmake --build "$build" -j "$CROSS_JOBS" >"$build.build.log" 2>&1 || {
    tail -n 80 "$build.build.log" >&2
    return 1
  }
  rm -f "$build/junit.xml"
  ctest --test-dir "$build" -j "$CROSS_JOBS" --timeout 300 --output-on-failure --no-tests=error \
    --output-junit "$build/junit.xml" >"$build.ctest.log" 2>&1 || status=$?
  grep -E '^[0-9]+% tests passed|tests failed out of' "$build.ctest.log" || true
  if grep -q '(Skipped)' "$build.ctest.log"; then
    echo "$label: skipped, and why:"
    grep -h -A1 ': Skipped$' "$build/junit.xml" | grep -v -e ': Skipped$' -e '^--$' |
      sort | uniq -c | sed 's/^/  /'
  fi
  if [ "$status" -ne 0 ]; then
    grep -B2 -A30 'Failure\|\*\*\*Failed\|Timeout' "$build.ctest.log" | tail -n 150 >&2
  fi
  cross_check_junit "$build/junit.xml" "$label" "$want" && [ "$status" -eq 0 ]
}

# --- the stages --------------------------------------------------------------------
# `want`: the number of tests of the native build.
cross_windows() {
  cross_wine_start || return 1
  cross_build_and_test windows cmake/toolchains/mingw-w64-x86_64.cmake "$CROSS_WINDOWS_BUILD" "$1"
}

cross_powerpc() {
  cross_build_and_test powerpc cmake/toolchains/powerpc-linux-gnu.cmake "$CROSS_POWERPC_BUILD" "$1"
}

# Runs MAKER and CUTTER (through the words after them, an emulator or none)
# in FOLDER and writes FOLDER.sha256: the image and the 16 files.
cross_demo_sums() {
  local label=$1 folder=$2 maker=$3 cutter=$4
  shift 4
  rm -rf "$folder" && mkdir -p "$folder"
  (cd "$folder" && "$@" "$maker" demo.d88 </dev/null >/dev/null &&
    "$@" "$cutter" demo.d88 </dev/null >stdout.txt) || {
    echo "$label: the demo run failed" >&2
    return 1
  }
  (cd "$folder" && sha256sum demo.d88 "${CROSS_DEMO_FILES[@]}") >"$folder.sha256" || {
    echo "$label: files missing" >&2
    return 1
  }
}

# The Windows .zip and the native .deb and .tar.gz; then the zip's d88cut.exe
# (under wine) and the .deb's d88cut cut the demo set made by the native build.
cross_packages() {
  local package=$CROSS_PACKAGE_BUILD version zip deb tgz name
  cmake -S . -B "$package" -DCMAKE_BUILD_TYPE=Release -DD88CUT_BUILD_TESTS=OFF \
    >"$package.configure.log" 2>&1 || {
    cat "$package.configure.log" >&2
    return 1
  }
  cmake --build "$package" -j "$CROSS_JOBS" >"$package.build.log" 2>&1 || {
    tail -n 60 "$package.build.log" >&2
    return 1
  }
  rm -rf "$package/packages" "$CROSS_WINDOWS_BUILD/packages"
  (cd "$package" && cpack -B "$package/packages") >"$package.cpack.log" 2>&1 || {
    cat "$package.cpack.log" >&2
    return 1
  }
  (cd "$CROSS_WINDOWS_BUILD" && cpack -B "$CROSS_WINDOWS_BUILD/packages") \
    >"$CROSS_WINDOWS_BUILD.cpack.log" 2>&1 || {
    cat "$CROSS_WINDOWS_BUILD.cpack.log" >&2
    return 1
  }
  version=$(sed -n 's/^project(d88cut VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  zip=$CROSS_WINDOWS_BUILD/packages/d88cut-$version-win64.zip
  deb=$(ls "$package"/packages/d88cut_"$version"_*.deb)
  tgz=$(ls "$package"/packages/d88cut-"$version"-Linux-*.tar.gz)
  ls -l "$zip" "$deb" "$tgz" || return 1
  echo "-- $(basename "$zip")"
  cmake -E tar tf "$zip" | sort | sed 's/^/  /'
  echo "-- $(basename "$deb")"
  dpkg-deb -c "$deb" | awk '{print "  " $6}'
  echo "-- $(basename "$tgz")"
  tar tzf "$tgz" | sed 's/^/  /'

  local check=$CROSS_WORK/package-check
  rm -rf "$check" && mkdir -p "$check/zip" "$check/deb"
  (cd "$check/zip" && cmake -E tar xf "$zip") || return 1
  dpkg-deb -x "$deb" "$check/deb" || return 1
  for name in d88cut d88ls; do
    [ -s "$check/deb/usr/share/bash-completion/completions/$name" ] || {
      echo "the deb holds no bash completion for $name" >&2
      return 1
    }
  done
  for name in d88cut.exe d88ls.exe README.txt d88cut.txt d88ls.txt; do
    [ -s "$check/zip/d88cut-$version-win64/$name" ] || {
      echo "the zip holds no $name" >&2
      return 1
    }
  done
  cross_demo_sums zip "$check/demo-zip" "$PWD/build/make_demo_image" \
    "$check/zip/d88cut-$version-win64/d88cut.exe" wine || return 1
  # make_demo_image runs natively, d88cut.exe under wine.
  cross_demo_sums deb "$check/demo-deb" "$PWD/build/make_demo_image" "$check/deb/usr/bin/d88cut" ||
    return 1
  cross_native_sums || return 1
  for name in zip deb; do
    cross_same_sums "$name package" "$check/demo-$name.sha256" || return 1
  done
}

# The demo sums of a build against the native build's.
cross_same_sums() {
  if diff -u "$CROSS_WORK/demo-native.sha256" "$2"; then
    echo "$1: the demo image and all ${#CROSS_DEMO_FILES[@]} files match the native build"
  else
    echo "$1: the demo files differ from the native build's" >&2
    return 1
  fi
}

# The image each build writes and the 16 files each build cuts from it, by
# sha256: the native build (the README's build/), Windows under wine, PowerPC
# under qemu.
cross_native_sums() {
  cross_demo_sums native "$CROSS_WORK/demo-native" "$PWD/build/make_demo_image" "$PWD/build/d88cut"
}

cross_compare() {
  local status=0
  cross_native_sums || return 1
  cross_demo_sums windows "$CROSS_WORK/demo-windows" "$CROSS_WINDOWS_BUILD/make_demo_image.exe" \
    "$CROSS_WINDOWS_BUILD/d88cut.exe" wine || return 1
  cross_demo_sums powerpc "$CROSS_WORK/demo-powerpc" "$CROSS_POWERPC_BUILD/make_demo_image" \
    "$CROSS_POWERPC_BUILD/d88cut" qemu-ppc -L "$CROSS_PPC_SYSROOT" || return 1
  cat "$CROSS_WORK/demo-native.sha256"
  cross_same_sums windows "$CROSS_WORK/demo-windows.sha256" || status=1
  cross_same_sums powerpc "$CROSS_WORK/demo-powerpc.sha256" || status=1
  # The same lines, in text mode on Windows: CRLF line ends.
  if cmp -s "$CROSS_WORK/demo-native/stdout.txt" "$CROSS_WORK/demo-powerpc/stdout.txt" &&
    sed 's/$/\r/' "$CROSS_WORK/demo-native/stdout.txt" |
    cmp -s - "$CROSS_WORK/demo-windows/stdout.txt"; then
    echo "standard output: the same bytes on PowerPC, the same lines with CRLF ends on Windows"
  else
    echo "standard output of the demo run differs between the builds" >&2
    status=1
  fi
  return $status
}
