#!/usr/bin/env bash
# Times d88cut -j against the plain run, with the memory each takes (the
# figures of "d88cut: the JSON report" in doc/performance.md).
#
#   bench/cutjson.sh [BUILD_DIR [WORK_DIR]]
#
# Builds d88cut and make_bench_image in BUILD_DIR (default build-bench,
# Release) and writes into WORK_DIR (default BUILD_DIR/cutjson-work):
#   sets64  64 disks B, A, D, B, ...: every file of the set cut 21 or 22 times,
#           the most files and sources a report holds
#   b64     64 disks B: nine files a disk, each replaced by the next disk's
# then prints, for each, the medians of `d88cut -C DIR IMAGE` and
# `d88cut -j -C DIR IMAGE` (hyperfine; DIR on tmpfs when TMPFS, default
# /dev/shm, is one, so that writing the files costs little), their ratio, the
# largest resident set of each (GNU time's %M) and the bytes each prints.
# Needs hyperfine and /usr/bin/time.
set -euo pipefail

# shellcheck source=bench/setup.sh
source "$(dirname "$0")/setup.sh"
bench_need cutjson.sh hyperfine
[ -x /usr/bin/time ] || { echo "cutjson.sh: /usr/bin/time (GNU time) is needed" >&2; exit 1; }
bench_setup cutjson.sh 20 cutjson-work "${1:-}" "${2:-}" d88cut
d88cut="$build/d88cut"

[ -f "$work/sets64.d88" ] || "$make_image" "$work/sets64.d88" sets 64 >/dev/null
[ -f "$work/b64.d88" ] || "$make_image" "$work/b64.d88" b 64 >/dev/null

out_base="${TMPFS:-/dev/shm}"
[ -d "$out_base" ] || out_base="$work"
out="$(mktemp -d "$out_base/d88cut-cutjson.XXXXXX")"
trap 'rm -rf "$out"' EXIT

printf "%-8s %10s %10s %10s %6s %10s %10s %12s %12s\n" image "file bytes" "plain ms" "json ms" \
  ratio "plain KiB" "json KiB" "plain bytes" "json bytes"
for name in sets64 b64; do
  image="$work/$name.d88"
  csv="$work/$name.csv"
  hyperfine -N --style none --warmup 3 --runs "$runs" --export-csv "$csv" \
    -n plain "$d88cut -C $out $image" -n json "$d88cut -j -C $out $image" >/dev/null
  # The medians, in order (column 4 of hyperfine's CSV).
  read -r -d '' plain json < <(awk -F, 'NR > 1 { print $4 }' "$csv") || true
  plain_rss=$(max_rss "$d88cut" -C "$out" "$image")
  json_rss=$(max_rss "$d88cut" -j -C "$out" "$image")
  plain_bytes=$("$d88cut" -C "$out" "$image" | wc -c)
  json_bytes=$("$d88cut" -j -C "$out" "$image" | wc -c)
  awk -v n="$name" -v size="$(wc -c <"$image")" -v p="$plain" -v j="$json" -v pr="$plain_rss" \
    -v jr="$json_rss" -v pb="$plain_bytes" -v jb="$json_bytes" 'BEGIN {
    printf "%-8s %10d %10.1f %10.1f %5.2fx %10d %10d %12d %12d\n", n, size, p * 1000, j * 1000,
      j / p, pr, jr, pb, jb }'
done
