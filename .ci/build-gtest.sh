#!/usr/bin/env bash
# Builds GoogleTest and GoogleMock from Debian's sources (libgtest-dev puts them in
# /usr/src/googletest) with a cross toolchain file and installs them into PREFIX,
# for find_package(GTest) with -DCMAKE_PREFIX_PATH=PREFIX.
#
#   build-gtest.sh PREFIX TOOLCHAIN_FILE BUILDDIR
#
# Release, static libraries. Skips the work when PREFIX already holds a GoogleTest
# built from the same sources with the same toolchain file (a stamp file says so).
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 PREFIX TOOLCHAIN_FILE BUILDDIR" >&2
  exit 2
fi
prefix=$(realpath -m "$1")
toolchain=$(realpath "$2")
builddir=$(realpath -m "$3")
src=${GTEST_SOURCE_DIR:-/usr/src/googletest}
[ -f "$src/CMakeLists.txt" ] || {
  echo "$0: no GoogleTest sources in $src (Debian: apt-get install libgtest-dev)" >&2
  exit 1
}

stamp="$prefix/.gtest-build-stamp"
want="$(sha256sum "$toolchain" | cut -d' ' -f1) $(dpkg-query -W -f='${Version}' googletest 2>/dev/null || echo unknown)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
  echo "GoogleTest already in $prefix"
  exit 0
fi

start=$(date +%s%N)
rm -rf "$builddir"
mkdir -p "$builddir"
cmake -S "$src" -B "$builddir" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_SHARED_LIBS=OFF \
  -DBUILD_GMOCK=ON \
  -DINSTALL_GTEST=ON \
  -Dgtest_build_tests=OFF -Dgmock_build_tests=OFF -Dgtest_build_samples=OFF \
  >"$builddir/configure.log" 2>&1 || { cat "$builddir/configure.log" >&2; exit 1; }
cmake --build "$builddir" -j "$(nproc)" >"$builddir/build.log" 2>&1 ||
  { tail -n 60 "$builddir/build.log" >&2; exit 1; }
cmake --install "$builddir" >/dev/null
echo "$want" >"$stamp"
elapsed=$((($(date +%s%N) - start) / 100000000))
echo "GoogleTest built into $prefix in $((elapsed / 10)).$((elapsed % 10)) s"
