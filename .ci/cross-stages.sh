# shellcheck shell=bash
# The cross-build stages of CI: Windows (MinGW-w64, tests under wine) and
# 32-bit big-endian PowerPC Linux (tests under qemu user mode), the packages,
# and the demo's files compared across the builds. Sourced by .ci/run, which
# calls the stages from the project root; each returns non-zero on failure.
#
# CI_VERSION is the version the packages are named with (set by .ci/run).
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

# `cross_logged LOG COMMAND...`: runs COMMAND with its output in LOG; when it
# fails, the end of LOG goes to standard error.
cross_logged() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 || {
    tail -n 80 "$log" >&2
    return 1
  }
}

# Configures, builds and runs the tests of one cross build with a JUnit
# report, then checks the report; the reasons of the skipped tests go to the
# log.
cross_build_and_test() {
  local label=$1 toolchain=$2 build=$3 want=$4 status=0
  .ci/build-gtest.sh "$CROSS_WORK/gtest-$label" "$toolchain" "$CROSS_WORK/gtest-build-$label" ||
    return 1
  cross_logged "$build.configure.log" cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/$toolchain" -DCMAKE_PREFIX_PATH="$CROSS_WORK/gtest-$label" ||
    return 1
  cross_logged "$build.build.log" cmake --build "$build" -j "$CROSS_JOBS" || return 1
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
# cross_windows WANT and cross_powerpc WANT: WANT is the number of tests of the
# native build.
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

# --- what the packages hold ---------------------------------------------------------
# `cross_same_text LABEL FILE EXPECTED [crlf]`: FILE holds EXPECTED's bytes
# (with CRLF line ends when asked).
cross_same_text() {
  local label=$1 file=$2 expected=$3
  if [ "${4:-}" = crlf ]; then
    sed 's/$/\r/' "$expected" | cmp -s - "$file"
  else
    cmp -s "$expected" "$file"
  fi || {
    echo "$label: $file is not $expected${4:+ with CRLF ends}" >&2
    return 1
  }
}

# The user READMEs, English and Japanese: short, narrow lines (as wide as
# 100 columns of a terminal, a Japanese character taking two).
cross_check_user_readme() {
  local readme lines
  for readme in doc/README.user.md doc/README.ja.md; do
    lines=$(wc -l <"$readme")
    if [ "$lines" -ge 200 ] || [ "$(LC_ALL=C.UTF-8 wc -L <"$readme")" -gt 100 ]; then
      echo "$readme: $lines lines; it must stay under 200 lines of at most 100 columns" >&2
      return 1
    fi
  done
}

# `cross_check_version LABEL PROGRAM [EMULATOR...]`: --version prints the name
# and version, then LICENSE's copyright line and the licence's name.
cross_check_version() {
  local label=$1 program=$2 out first second copyright
  shift 2
  out=$("$@" "$program" --version </dev/null | tr -d '\r') || {
    echo "$label: $program --version failed" >&2
    return 1
  }
  first=$(sed -n 1p <<<"$out")
  second=$(sed -n 2p <<<"$out")
  copyright=$(grep -m1 '^Copyright (c) ' LICENSE)
  if [[ "$first" != "$(basename "$program" .exe) $CI_VERSION" ||
    "$second" != "$copyright"* || "$second" != *"MIT License"* ]]; then
    echo "$label: $program --version printed:" >&2
    echo "$out" >&2
    return 1
  fi
  echo "$label: $(basename "$program") --version: $second"
}

# The .deb's documentation: the copyright file in Debian's machine-readable
# format with LICENSE's holder and text, a changelog that dpkg parses with
# the package's version, and the man pages gzipped.
cross_check_deb_docs() {
  local root=$1 doc=$1/usr/share/doc/d88cut man=$1/usr/share/man/man1 page name
  if ! grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$doc/copyright"; then
    echo "deb: no machine-readable copyright file" >&2
    return 1
  fi
  if ! grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' LICENSE)" "$doc/copyright" ||
    ! sed -n '/^License: Expat$/,$p' "$doc/copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' |
    cmp -s - <(sed '1,/^Copyright (c) /d' LICENSE | sed '1{/^$/d}'); then
    echo "deb: the copyright file does not hold LICENSE's holder and text" >&2
    return 1
  fi
  if [ "$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version)" != "$CI_VERSION" ]; then
    echo "deb: changelog.gz does not parse with version $CI_VERSION" >&2
    return 1
  fi
  for name in d88cut d88ls; do
    page=$man/$name.1.gz
    if ! gzip -t "$page" || ! zcat "$page" | sed -n 1p | grep -q "^\.TH .* \"d88cut $CI_VERSION\""; then
      echo "deb: $page is not the gzipped page of version $CI_VERSION" >&2
      return 1
    fi
  done
  if find "$root/usr/share/man" -type f ! -name '*.gz' | grep .; then
    echo "deb: man pages that are not gzipped" >&2
    return 1
  fi
}

# lintian on the .deb: every tag it reports goes to the log; any error but
# the one of the maintainer's address (the project has no mail domain of its
# own) fails.
cross_lintian() {
  local deb=$1 report=$CROSS_WORK/lintian.txt errors
  lintian --fail-on none --display-info --pedantic --tag-display-limit 0 "$deb" >"$report" 2>"$report.err" || {
    cat "$report" "$report.err" >&2
    echo "lintian did not run" >&2
    return 1
  }
  sed 's/^/  /' "$report"
  errors=$(grep '^E: ' "$report" |
    grep -Ev '^E: [^ ]+: (bogus-mail-host|bogus-mail-host-in-debian-changelog) ' || true)
  if [ -n "$errors" ]; then
    echo "lintian errors:" >&2
    echo "$errors" >&2
    return 1
  fi
  echo "lintian: no error but bogus-mail-host, $(grep -c '^W: ' "$report" || true) warnings"
}

# `cross_configure_hardened BUILD`: the Linux packages' build folder, with
# Debian's hardening flags.
cross_configure_hardened() {
  (
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
      LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
      cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=Release -DD88CUT_BUILD_TESTS=OFF
  )
}

# `cross_cpack BUILD`: the packages of BUILD, in BUILD/packages.
cross_cpack() {
  (cd "$1" && cpack -B "$1/packages")
}

# The Windows .zip: the two programs, the licence and the user READMEs with
# CRLF ends, the man pages as text, --version under wine; then its d88cut.exe
# cuts the demo set made by the native build.
cross_check_zip() {
  local zip=$1 check=$2 top name
  echo "-- $(basename "$zip")"
  cmake -E tar tvf "$zip" | awk '{print "  " $5 "\t" $NF}' | sort -k2
  mkdir -p "$check/zip"
  (cd "$check/zip" && cmake -E tar xf "$zip") || return 1
  top=$check/zip/d88cut-$CI_VERSION-win64
  for name in d88cut.exe d88ls.exe README.txt README.ja.txt LICENSE.txt d88cut.txt d88ls.txt; do
    [ -s "$top/$name" ] || {
      echo "the zip holds no $name" >&2
      return 1
    }
  done
  cross_same_text zip "$top/LICENSE.txt" LICENSE crlf || return 1
  cross_same_text zip "$top/README.txt" doc/README.user.md crlf || return 1
  cross_same_text zip "$top/README.ja.txt" doc/README.ja.md crlf || return 1
  for name in d88cut d88ls; do
    cross_check_version zip "$top/$name.exe" wine || return 1
  done
  # make_demo_image runs natively, d88cut.exe under wine.
  cross_demo_sums zip "$check/demo-zip" "$PWD/build/make_demo_image" "$top/d88cut.exe" wine &&
    cross_same_sums "zip package" "$check/demo-zip.sha256"
}

# The .tar.gz: the licence, the user READMEs, the gzipped man pages and the
# programs' --version.
cross_check_tgz() {
  local tgz=$1 check=$2 top name
  echo "-- $(basename "$tgz")"
  tar tvzf "$tgz" | awk '{print "  " $3 "\t" $6}'
  mkdir -p "$check/tgz"
  (cd "$check/tgz" && tar xzf "$tgz") || return 1
  top=$check/tgz/$(basename "$tgz" .tar.gz)
  cross_same_text tgz "$top/LICENSE" LICENSE || return 1
  cross_same_text tgz "$top/README.md" doc/README.user.md || return 1
  cross_same_text tgz "$top/README.ja.md" doc/README.ja.md || return 1
  for name in d88cut d88ls; do
    gzip -t "$top/share/man/man1/$name.1.gz" || {
      echo "tgz: no gzipped man page $name.1.gz" >&2
      return 1
    }
    cross_check_version tgz "$top/bin/$name" || return 1
  done
}

# The .deb: its control file and contents listed, the bash completions, the
# user READMEs, the documents of cross_check_deb_docs, --version, lintian;
# then its d88cut cuts the demo set made by the native build.
cross_check_deb() {
  local deb=$1 check=$2 root=$2/deb name
  echo "-- $(basename "$deb")"
  dpkg-deb -I "$deb" control | sed 's/^/  /'
  dpkg-deb -c "$deb" | awk '{print "  " $3 "\t" $6}'
  mkdir -p "$root"
  dpkg-deb -x "$deb" "$root" || return 1
  for name in d88cut d88ls; do
    [ -s "$root/usr/share/bash-completion/completions/$name" ] || {
      echo "the deb holds no bash completion for $name" >&2
      return 1
    }
  done
  cross_same_text deb "$root/usr/share/doc/d88cut/README.md" doc/README.user.md || return 1
  cross_same_text deb "$root/usr/share/doc/d88cut/README.ja.md" doc/README.ja.md || return 1
  cross_check_deb_docs "$root" || return 1
  for name in d88cut d88ls; do
    cross_check_version deb "$root/usr/bin/$name" || return 1
  done
  cross_lintian "$deb" || return 1
  cross_demo_sums deb "$check/demo-deb" "$PWD/build/make_demo_image" "$root/usr/bin/d88cut" &&
    cross_same_sums "deb package" "$check/demo-deb.sha256"
}

# The Windows .zip and the native .deb and .tar.gz, the Linux ones with
# Debian's hardening flags, each named with the version and checked by its
# function above.
cross_packages() {
  local package=$CROSS_PACKAGE_BUILD check=$CROSS_WORK/package-check zip deb tgz
  cross_logged "$package.configure.log" cross_configure_hardened "$package" || return 1
  cross_logged "$package.build.log" cmake --build "$package" -j "$CROSS_JOBS" || return 1
  rm -rf "$package/packages" "$CROSS_WINDOWS_BUILD/packages"
  cross_logged "$package.cpack.log" cross_cpack "$package" || return 1
  cross_logged "$CROSS_WINDOWS_BUILD.cpack.log" cross_cpack "$CROSS_WINDOWS_BUILD" || return 1
  zip=$CROSS_WINDOWS_BUILD/packages/d88cut-$CI_VERSION-win64.zip
  deb=$(ls "$package"/packages/d88cut_"$CI_VERSION"_*.deb)
  tgz=$(ls "$package"/packages/d88cut-"$CI_VERSION"-Linux-*.tar.gz)
  ls -l "$zip" "$deb" "$tgz" || return 1
  cross_check_user_readme || return 1
  cross_native_sums || return 1
  rm -rf "$check" && mkdir -p "$check"
  cross_check_zip "$zip" "$check" || return 1
  cross_check_tgz "$tgz" "$check" || return 1
  cross_check_deb "$deb" "$check" || return 1
  echo "packages: the licence, the user READMEs and the man pages are in each;" \
    "the .deb's are gzipped; --version names the licence"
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

# The native build's demo sums (the README's build/), which the others are
# compared with.
cross_native_sums() {
  cross_demo_sums native "$CROSS_WORK/demo-native" "$PWD/build/make_demo_image" "$PWD/build/d88cut"
}

# The image each build writes and the 16 files each build cuts from it, by
# sha256: the native build, Windows under wine, PowerPC under qemu.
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
