#!/usr/bin/env bash
# CI stage: the page. Installs emscripten, chromium, node and npm when they
# are missing, builds the page with the README's command (npm installs its
# packages from web/package-lock.json into the build folder), packs
# d88cut-VERSION-web.zip and checks what it holds, then runs the browser
# tests: headless Chromium against the page on a local server, compared with
# the native tools of build-bench (built here if the benchmarks stage has not).
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v emcc >/dev/null || missing+=(emscripten)
command -v chromium >/dev/null || missing+=(chromium)
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
command -v unzip >/dev/null || missing+=(unzip)
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

native=build-bench
cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DD88CUT_BUILD_BENCHMARKS=ON \
  -DD88CUT_BUILD_TESTS=OFF >/dev/null
cmake --build "$native" -j4 --target d88cut d88ls make_demo_image make_bench_image

emcmake cmake -S . -B build-web && cmake --build build-web -j4 --target web

rm -rf build-web/packages
(cd build-web && cpack -B packages)
# The version the package was made with (CHANGELOG.md's newest entry).
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' build-web/CPackConfig.cmake)
[ -n "$version" ] || {
  echo "web stage: no CPACK_PACKAGE_VERSION in build-web/CPackConfig.cmake" >&2
  exit 1
}
zip="build-web/packages/d88cut-$version-web.zip"
[ -f "$zip" ] || {
  echo "web stage: $zip was not made" >&2
  exit 1
}
expected="d88cut-$version-web/d88cut-web.js
d88cut-$version-web/d88cut-web.wasm
d88cut-$version-web/index.html
d88cut-$version-web/page.css
d88cut-$version-web/page.js
d88cut-$version-web/worker.js"
held=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
if [ "$held" != "$expected" ]; then
  printf 'web stage: %s holds\n%s\nnot\n%s\n' "$zip" "$held" "$expected" >&2
  exit 1
fi

D88CUT_PAGE=build-web/page D88CUT_NATIVE="$native" NODE_PATH="$PWD/build-web/web/npm/node_modules" \
  node --test web/tests/
