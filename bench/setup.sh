# shellcheck shell=bash
# What the scripts of bench/ share, sourced by each:
#   bench_setup SCRIPT RUNS WORKNAME BUILD WORK TARGET...
# sets `root` (the project), `build` (BUILD, default build-bench, made
# absolute), `work` (WORK, default BUILD/WORKNAME, made and absolute), `runs`
# (RUNS from the environment, else the script's default) and `make_image`, and
# builds the TARGETs (and make_bench_image) in Release. The build folder keeps
# whatever generator it was first made with.
#   bench_need SCRIPT COMMAND: stops with a message when COMMAND is missing.

bench_need() {
  command -v "$2" >/dev/null || {
    echo "$1: $2 is needed" >&2
    exit 1
  }
}

bench_setup() {
  local script="$1" default_runs="$2" work_name="$3"
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  build="${4:-build-bench}"
  case "$build" in /*) ;; *) build="$root/$build" ;; esac
  work="${5:-$build/$work_name}"
  mkdir -p "$work"
  work="$(cd "$work" && pwd)"
  runs="${RUNS:-$default_runs}"
  shift 5
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DD88CUT_BUILD_BENCHMARKS=ON \
    >/dev/null || {
    echo "$script: cannot configure $build" >&2
    exit 1
  }
  cmake --build "$build" --target "$@" make_bench_image >/dev/null
  make_image="$build/bench/make_bench_image"
}

# The largest resident set of a run, in KiB.
max_rss() {
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}
