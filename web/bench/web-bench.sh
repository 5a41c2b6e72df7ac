#!/usr/bin/env bash
# The page against the native tool (the figures of "The page" in
# doc/performance.md): the demo set, the demo grown to 256 MiB, and a
# 256 MiB image whose reader visits a header every 64 KiB (a chain of
# records of 64 KiB ahead of every track); then the page's first load, and
# the time from the files given to the last link for the demo alone and for
# a batch of twenty copies of it.
#
#   web/bench/web-bench.sh [NATIVE_BUILD [WEB_BUILD]]
#
# Builds the native tools (Release, default build-bench) and the page
# (Release, default build-web), writes the images into NATIVE_BUILD/web-bench,
# times the native d88cut with hyperfine (cutting into a folder on tmpfs,
# TMPFS, default /dev/shm), then runs web-bench.cjs, which prints the table.
# RUNS (default 20) runs of each. Needs hyperfine, emscripten and chromium.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
native="${1:-build-bench}"
web="${2:-build-web}"
case "$native" in /*) ;; *) native="$root/$native" ;; esac
case "$web" in /*) ;; *) web="$root/$web" ;; esac
runs="${RUNS:-20}"
tmpfs="${TMPFS:-/dev/shm}"

command -v hyperfine >/dev/null || { echo "web-bench.sh: hyperfine is needed" >&2; exit 1; }

cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release -DD88CUT_BUILD_BENCHMARKS=ON \
  -DD88CUT_BUILD_TESTS=OFF >/dev/null
cmake --build "$native" -j4 --target d88cut d88ls make_demo_image make_bench_image >/dev/null
emcmake cmake -S "$root" -B "$web" -DCMAKE_BUILD_TYPE=Release -DD88CUT_BUILD_TESTS=OFF >/dev/null
cmake --build "$web" -j4 --target web >/dev/null

work="$native/web-bench"
mkdir -p "$work"
export D88CUT_NATIVE="$native" D88CUT_PAGE="$web/page"
export NODE_PATH="$web/web/npm/node_modules"
node -e '
  const s = require(process.argv[1]);
  const w = process.argv[2];
  s.MakeDemo(w + "/demo.d88");
  s.MakeExtendedDemo(w + "/demo-256m.d88", 256 * 1048576);
  s.MakeChain(w + "/chain-256m.d88", 4096);
' "$root/web/tests/support.cjs" "$work"

images=("$work/demo.d88" "$work/demo-256m.d88" "$work/chain-256m.d88")
out="$(mktemp -d "$tmpfs/d88cut-web-bench.XXXXXX")"
trap 'rm -rf "$out"' EXIT
native_json="$work/native.json"
echo "{" >"$native_json"
separator=""
for image in "${images[@]}"; do
  (cd "$out" && hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/hyperfine.json" \
    "$native/d88cut $image" >/dev/null)
  median_ms=$(node -e 'const r = require(process.argv[1]).results[0]; console.log(r.median * 1000)' \
    "$work/hyperfine.json")
  printf '%s  "%s": %s\n' "$separator" "$image" "$median_ms" >>"$native_json"
  separator=","
done
echo "}" >>"$native_json"

echo "d88cut $(git -C "$root" describe --always --dirty 2>/dev/null || true), $runs runs each," \
  "medians; Chromium $(chromium --version 2>/dev/null | awk '{print $2}'), emscripten $(emcc --version | head -1 | awk '{print $(NF - 1)}')"
node "$root/web/bench/web-bench.cjs" "$runs" "$native_json" "${images[@]}"
