#!/usr/bin/env bash
# Reproduces the system-call and timing figures of doc/performance.md.
#
#   bench/syscalls.sh [BUILD_DIR [WORK_DIR]]
#
# Builds d88cut and the image generators in BUILD_DIR (default build-bench),
# writes the demo image and two 64-disk images (disks B, A, D, ... and 64
# disks B) into WORK_DIR (default BUILD_DIR/bench-work), runs d88cut on each
# under strace in a scratch folder there, and times d88cut against
# `cat IMAGE > /dev/null`. Needs strace; uses hyperfine when it is installed.
# Put WORK_DIR on the file system you want to measure: the cost of
# re-creating the output files depends on it.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build-bench}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
work="${2:-$build/bench-work}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
runs="${RUNS:-30}"

command -v strace >/dev/null || { echo "syscalls.sh: strace is needed" >&2; exit 1; }

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DD88CUT_BUILD_BENCHMARKS=ON \
  >/dev/null
cmake --build "$build" --target d88cut make_demo_image make_bench_image >/dev/null

d88cut="$build/d88cut"
"$build/make_demo_image" "$work/demo.d88" >/dev/null
"$build/bench/make_bench_image" "$work/sets64.d88" sets 64 >/dev/null
"$build/bench/make_bench_image" "$work/b64.d88" b 64 >/dev/null
images=(demo sets64 b64)

# Bytes that came back from read(2) on the image's descriptor, from an strace
# log of openat, read and close.
image_bytes() {
  awk -v image="$2" '
    index($0, "openat(") && index($0, "\"" image "\"") { split($0, parts, "= "); fd = parts[2] + 0; open = 1; next }
    open && $0 ~ "read\\(" fd "," { split($0, parts, "= "); if (parts[2] + 0 > 0) bytes += parts[2] + 0 }
    open && $0 ~ "close\\(" fd "\\)" { open = 0 }
    END { print bytes + 0 }' "$1"
}

# read, lseek, openat and write calls of the whole process (loader included),
# from strace -c.
call_counts() {
  awk '
    $NF == "read" || $NF == "lseek" || $NF == "openat" || $NF == "write" || $NF == "close" {
      calls[$NF] = $4
    }
    END { printf "%6d %6d %6d %6d %6d", calls["read"], calls["lseek"], calls["openat"], calls["write"], calls["close"] }' "$1"
}

echo "System calls per run (whole process, the loader's included), and bytes read from the image:"
printf "%-10s %-7s %10s %6s %6s %6s %6s %6s %12s\n" image command "file bytes" read lseek openat write close "bytes read"
for name in "${images[@]}"; do
  image="$work/$name.d88"
  size=$(stat -c %s "$image")
  scratch="$work/run-$name"
  rm -rf "$scratch" && mkdir -p "$scratch"
  (cd "$scratch" && strace -f -c -o "$work/$name.d88cut.count" "$d88cut" "$image" >/dev/null)
  (cd "$scratch" && strace -f -e trace=openat,read,close -o "$work/$name.d88cut.trace" \
    "$d88cut" "$image" >/dev/null)
  strace -f -c -o "$work/$name.cat.count" cat "$image" >/dev/null
  strace -f -e trace=openat,read,close -o "$work/$name.cat.trace" cat "$image" >/dev/null
  printf "%-10s %-7s %10d %s %12d\n" "$name" d88cut "$size" "$(call_counts "$work/$name.d88cut.count")" \
    "$(image_bytes "$work/$name.d88cut.trace" "$image")"
  printf "%-10s %-7s %10d %s %12d\n" "$name" cat "$size" "$(call_counts "$work/$name.cat.count")" \
    "$(image_bytes "$work/$name.cat.trace" "$image")"
done
echo

echo "Time per run, page cache warm. d88cut runs in three folders: one holding the files of its"
echo "previous run (overwritten), one emptied before every run (fresh), and one whose output names"
echo "are links to /dev/null (no file-system work: what is left is the reading):"
for name in "${images[@]}"; do
  image="$work/$name.d88"
  scratch="$work/run-$name"
  fresh="$work/fresh-$name"
  null="$work/null-$name"
  rm -rf "$fresh" "$null" && mkdir -p "$fresh" "$null"
  for output in BIOS PROG MUS00 MUS01 MUS02 MUS03 MUS04 MUS05 MUS06 MUS07 MUS08 MUS09 MUS10 \
    MUS11 MUS12 MUS13; do
    ln -s /dev/null "$null/$output"
  done
  if command -v hyperfine >/dev/null; then
    # No shell in between (-N); env -C enters each folder, for every command
    # alike. hyperfine sends standard output to /dev/null.
    hyperfine -N --style basic --warmup 3 --runs "$runs" --export-markdown "$work/$name.times.md" \
      --prepare true --prepare true --prepare "find '$fresh' -mindepth 1 -delete" --prepare true \
      -n "cat $name" "env -C '$scratch' cat '$image'" \
      -n "d88cut $name, overwriting" "env -C '$scratch' '$d88cut' '$image'" \
      -n "d88cut $name, fresh folder" "env -C '$fresh' '$d88cut' '$image'" \
      -n "d88cut $name, outputs to /dev/null" "env -C '$null' '$d88cut' '$image'" >/dev/null
    cat "$work/$name.times.md"
  else
    for folder in "$scratch" "$null"; do
      echo "$runs runs of cat and of d88cut in $folder:"
      (cd "$folder" && time (for _ in $(seq "$runs"); do cat "$image" >/dev/null; done))
      (cd "$folder" && time (for _ in $(seq "$runs"); do "$d88cut" "$image" >/dev/null; done))
    done
  fi
  echo
done
