#!/usr/bin/env bash
# Times d88cut on images whose every track starts at a long chain of records
# that no lookup matches (the figures of "Long chains of records" in
# doc/performance.md).
#
#   bench/chains.sh [BUILD_DIR [WORK_DIR]]
#
# Builds d88cut and make_bench_image in BUILD_DIR (default build-bench) and
# writes into WORK_DIR (default BUILD_DIR/chain-work):
#   chain1-N   one disk B, every track at one chain of N records of 65,535
#              bytes (sparse: 1 GiB for N = 16,384, 4.3 GB for N = 65,000)
#   chain64-N  64 disks B, each with such a chain of N records of no data
#   b64        the same 64 disks B without the chains
# for N = 16,384 and 65,000 (CHAINS overrides the list), then prints d88cut
# on chain1-N against `cat chain1-N > /dev/null`, and d88cut on chain64-N
# against d88cut on b64, each with the ratio, and checks that the chains
# change none of the files cut. The "tmpfs" rows cut into folders on tmpfs
# (TMPFS, default /dev/shm), which takes the file system's flushes out of the
# comparison. Needs hyperfine.
set -euo pipefail

# shellcheck source=bench/setup.sh
source "$(dirname "$0")/setup.sh"
bench_need chains.sh hyperfine
bench_setup chains.sh 10 chain-work "${1:-}" "${2:-}" d88cut
chains="${CHAINS:-16384 65000}"
d88cut="$build/d88cut"

"$make_image" "$work/b64.d88" b 64 >/dev/null
for n in $chains; do
  "$make_image" "$work/chain1-$n.d88" chain 1 "$n" 65535 >/dev/null
  "$make_image" "$work/chain64-$n.d88" chain 64 "$n" 0 >/dev/null
done

# Mean seconds of the commands in a hyperfine CSV export, in order (the
# command names hold no comma).
means() {
  awk -F, 'NR > 1 { print $2 }' "$1"
}

# Runs d88cut on IMAGE in the folder out-NAME and prints the folder.
cut_into() {
  local folder="$work/out-$1"
  rm -rf "$folder" && mkdir -p "$folder"
  (cd "$folder" && "$d88cut" "$2" >/dev/null)
  echo "$folder"
}

compare() {
  local label="$1" base_name="$2" base_cmd="$3" name="$4" cmd="$5"
  local csv="$work/$label.csv"
  hyperfine -N --style none --warmup 2 --runs "$runs" --export-csv "$csv" \
    -n "$base_name" "$base_cmd" -n "$name" "$cmd" >/dev/null
  read -r -d '' base time < <(means "$csv") || true
  awk -v label="$label" -v b="$base_name" -v n="$name" -v bt="$base" -v t="$time" 'BEGIN {
    printf "%-14s %-34s %9.1f ms   %-30s %9.1f ms   %5.2fx\n", label, b, bt * 1000, n, t * 1000, t / bt }'
}

printf "%-14s %-34s %12s   %-30s %12s   %s\n" image against time d88cut time ratio
plain="$(cut_into b64 "$work/b64.d88")"
tmpfs="$(mktemp -d "${TMPFS:-/dev/shm}/d88cut-chains.XXXXXX")"
trap 'rm -rf "$tmpfs"' EXIT
for n in $chains; do
  one="$work/chain1-$n.d88"
  many="$work/chain64-$n.d88"
  folder="$(cut_into "chain64-$n" "$many")"
  diff -r "$plain" "$folder" >/dev/null || { echo "chains.sh: chain64-$n cuts other files" >&2; exit 1; }
  cut_into "chain1-$n" "$one" >/dev/null
  compare "chain1-$n" "cat chain1-$n" "cat '$one'" "d88cut chain1-$n" \
    "env -C '$work/out-chain1-$n' '$d88cut' '$one'"
  compare "chain64-$n" "d88cut b64 (no chains)" "env -C '$plain' '$d88cut' '$work/b64.d88'" \
    "d88cut chain64-$n" "env -C '$folder' '$d88cut' '$many'"
  compare "chain64-$n" "d88cut b64 (no chains) tmpfs" "env -C '$tmpfs' '$d88cut' '$work/b64.d88'" \
    "d88cut chain64-$n tmpfs" "env -C '$tmpfs' '$d88cut' '$many'"
done
