# shellcheck shell=bash
# The CI stage of the page, sourced by .ci/run (which installs emscripten,
# chromium, node and npm first, and sets JOBS and CI_VERSION): builds the page
# with the README's command (npm installs its packages from
# web/package-lock.json into the build folder), packs d88cut-VERSION-web.zip
# and checks what it holds, then runs the browser tests: headless Chromium
# against the page on a local server, compared with the native tools of
# build-bench (built here if the benchmarks stage has not), one test file at a
# time, so that their checks of a ticking timer do not share the processors.
# Before the tests it weighs the page (web_budget).

# The page's weight: every file of the page folder, each of which the first
# load fetches (the page, its style, script and icons, the manifest, the
# worker, the glue and the WebAssembly, and the service worker, which asks
# for the others again to cache them), gzipped as a server sends it, each
# file once. Fails past 120 KB in all or 40 KB of WebAssembly.
web_budget() {
  local page=$1 file bytes packed total=0 wasm=0
  local -r total_limit=120000 wasm_limit=40000
  printf '%-22s %9s %9s\n' file bytes gzipped
  for file in "$page"/*; do
    bytes=$(wc -c <"$file")
    packed=$(gzip -6 -n -c "$file" | wc -c)
    printf '%-22s %9d %9d\n' "${file##*/}" "$bytes" "$packed"
    total=$((total + packed))
    case "$file" in *.wasm) wasm=$((wasm + packed)) ;; esac
  done
  printf 'first load: %d bytes gzipped (at most %d), WebAssembly %d (at most %d)\n' \
    "$total" "$total_limit" "$wasm" "$wasm_limit"
  if [ "$total" -gt "$total_limit" ] || [ "$wasm" -gt "$wasm_limit" ]; then
    echo "web stage: the page is over its budget" >&2
    return 1
  fi
}

web_stage() {
  local native=build-bench zip top expected held
  cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DD88CUT_BUILD_BENCHMARKS=ON \
    -DD88CUT_BUILD_TESTS=OFF >/dev/null
  cmake --build "$native" -j "$JOBS" --target d88cut d88ls make_demo_image make_bench_image

  emcmake cmake -S . -B build-web && cmake --build build-web -j "$JOBS" --target web

  rm -rf build-web/packages
  (cd build-web && cpack -B packages)
  zip="build-web/packages/d88cut-$CI_VERSION-web.zip"
  [ -f "$zip" ] || {
    echo "web stage: $zip was not made" >&2
    return 1
  }
  top=d88cut-$CI_VERSION-web
  expected="$top/d88cut-web.js
$top/d88cut-web.wasm
$top/icon-192.png
$top/icon-512.png
$top/icon.svg
$top/index.html
$top/manifest.webmanifest
$top/page.css
$top/page.js
$top/sw.js
$top/worker.js"
  held=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
  if [ "$held" != "$expected" ]; then
    printf 'web stage: %s holds\n%s\nnot\n%s\n' "$zip" "$held" "$expected" >&2
    return 1
  fi

  web_budget build-web/page

  D88CUT_PAGE=build-web/page D88CUT_NATIVE="$native" NODE_PATH="$PWD/build-web/web/npm/node_modules" \
    node --test --test-concurrency=1 web/tests/
}
