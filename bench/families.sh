#!/usr/bin/env bash
# Times d88cut on crafted images that try to make its record searches slow
# (the figures of "Crafted images" in doc/performance.md), each against the
# sum of `cat` of the same file and d88cut on its clean twin: the same disks
# without the crafted records, which cut the same files.
#
#   bench/families.sh [BUILD_DIR [WORK_DIR]]
#
# Builds d88cut and make_bench_image in BUILD_DIR (default build-bench) and
# writes the images into WORK_DIR (default BUILD_DIR/family-work); d88cut
# writes its files into folders on tmpfs (TMPFS, default /dev/shm). The
# families (make_bench_image ... family, see Family in bench/BenchImages.h):
#   one        one disk, every track at one chain of 3,100 distinct IDs and
#              10^6 records of one ID, then the real sectors
#   own64      64 disks, each with such a chain of 3,100 + 10^5 records
#   shared     64 disks whose tracks all lead, through the headers of the
#              disks after them, into one chain of 3,100 + 10^5 records
#   wide       the same shared layout with 2,000 records of 8 KiB
#   colliding  the shared layout, 3,000 IDs that a fixed hash puts into one
#              slot, then 4 x 10^5 records alternating between two of them
#   distinct   64 disks, each with 20,000 IDs of its own: more than the
#              memory's ID table holds
#   distinct65536  the same with 65,536 IDs each
#   counts300k, counts1m, counts3m  one disk, every track at a chain of
#              300,000, 10^6 or 3 x 10^6 records of one ID whose sector count
#              changes on every record
#   shared4m, shared16m  the shared layout into one chain of 4 x 10^6 or
#              16 x 10^6 distinct IDs without data
# Every family's files must equal its twin's (the script checks). With
# SERIES=1 it also prints how the time grows with the records, the distinct
# IDs and the disks; with DEVICES=1 it runs d88cut on /dev/zero and
# /dev/urandom, which it must copy as streams up to the 1 GiB limit. RUNS
# sets the run count (default 10). Needs hyperfine.
set -euo pipefail

# shellcheck source=bench/setup.sh
source "$(dirname "$0")/setup.sh"
bench_need families.sh hyperfine
bench_setup families.sh 10 family-work "${1:-}" "${2:-}" d88cut
d88cut="$build/d88cut"
out="$(mktemp -d "${TMPFS:-/dev/shm}/d88cut-families.XXXXXX")"
trap 'rm -rf "$out"' EXIT

# image NAME ARGS...: writes NAME.d88 with make_bench_image ARGS, once.
image() {
  local name="$1"
  shift
  [ -f "$work/$name.d88" ] || "$make_image" "$work/$name.d88" "$@" >/dev/null
}

# Runs d88cut on NAME.d88 in its folder under $out, once, for the files.
cut_into() {
  mkdir -p "$out/$1"
  (cd "$out/$1" && "$d88cut" "$work/$1.d88" >/dev/null) || true
}

# Medians (seconds) of the commands of a hyperfine CSV export, in order.
medians() {
  awk -F, 'NR > 1 { print $4 }' "$1"
}

# compare NAME TWIN: prints cat NAME, d88cut TWIN, their sum, d88cut NAME
# and its ratio to the sum, after checking that both cut the same files.
compare() {
  local name="$1" twin="$2" csv="$work/$1.csv"
  cut_into "$twin"
  cut_into "$name"
  diff -r "$out/$twin" "$out/$name" >/dev/null ||
    { echo "families.sh: $name cuts other files than $twin" >&2; exit 1; }
  hyperfine -N --style none --warmup 2 --runs "$runs" --export-csv "$csv" \
    -n cat "cat '$work/$name.d88'" \
    -n twin "env -C '$out/$twin' '$d88cut' '$work/$twin.d88'" \
    -n crafted "env -C '$out/$name' '$d88cut' '$work/$name.d88'" >/dev/null 2>&1
  local c t d
  { read -r c && read -r t && read -r d; } < <(medians "$csv")
  local size
  size=$(stat -c %s "$work/$name.d88")
  awk -v n="$name" -v s="$size" -v c="$c" -v t="$t" -v d="$d" 'BEGIN {
    printf "%-22s %9.1f MB %9.1f ms %9.1f ms %9.1f ms %9.1f ms %6.2fx\n",
      n, s / 1e6, c * 1000, t * 1000, (c + t) * 1000, d * 1000, d / (c + t) }'
}

header() {
  printf "%-22s %12s %12s %12s %12s %12s %7s\n" image size cat twin "cat + twin" d88cut ratio
}

image twin1 twin 1
image twin64 twin 64
image twin64s twin 64 shared
image one family 1 3100 1000000 0
image own64 family 64 3100 100000 0
image shared family 64 3100 100000 0 shared
image wide family 64 0 2000 8192 shared
image colliding family 64 3000 400000 0 shared colliding
image distinct family 64 20000 0 0
image distinct65536 family 64 65536 0 0
image counts300k family 1 0 300000 0 changing
image counts1m family 1 0 1000000 0 changing
image counts3m family 1 0 3000000 0 changing
image shared4m family 64 4000000 0 0 shared
image shared16m family 64 16000000 0 0 shared

header
compare one twin1
compare own64 twin64
compare shared twin64s
compare wide twin64s
compare colliding twin64s
compare distinct twin64
compare distinct65536 twin64
compare counts300k twin1
compare counts1m twin1
compare counts3m twin1
compare shared4m twin64s
compare shared16m twin64s

if [ "${SERIES:-0}" = 1 ]; then
  echo
  echo "records of one ID after 3,100 distinct IDs, one disk"
  header
  for n in 10000 100000 1000000 4000000; do
    image "one-$n" family 1 3100 "$n" 0
    compare "one-$n" twin1
  done
  echo
  echo "distinct IDs, then 10^5 records of one ID, 64 disks with chains of their own"
  header
  for n in 1000 10000 30000 65536; do
    image "own64-$n" family 64 "$n" 100000 0
    compare "own64-$n" twin64
  done
  echo
  echo "disks sharing one chain of 3,100 + 10^5 records"
  header
  for n in 1 8 64; do
    image "twin$n-s" twin "$n" shared
    image "shared-$n" family "$n" 3100 100000 0 shared
    compare "shared-$n" "twin$n-s"
  done
fi

if [ "${DEVICES:-0}" = 1 ]; then
  echo
  echo "character devices: copied as a stream up to 1 GiB, then refused (exit status 1)"
  for device in /dev/zero /dev/urandom; do
    start=$(date +%s%N)
    status=0
    (cd "$out" && "$d88cut" "$device" >/dev/null 2>"$out/device.err") || status=$?
    end=$(date +%s%N)
    printf "%-14s %8.2f s  status %d  %s\n" "$device" "$(((end - start) / 1000000))e-3" "$status" \
      "$(head -n 1 "$out/device.err")"
  done
fi
