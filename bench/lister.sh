#!/usr/bin/env bash
# Times d88ls's JSON listing against its plain listing, with the memory each
# takes (the figures of "d88ls: the JSON listing" in doc/performance.md).
#
#   bench/lister.sh [BUILD_DIR [WORK_DIR]]
#
# Builds d88ls and make_bench_image in BUILD_DIR (default build-bench, Release)
# and writes into WORK_DIR (default BUILD_DIR/lister-work):
#   crowded  the most the listing shows: 64 disks of 164 tracks of 256
#            records (of no data, so that the listing, not the reading, is
#            what costs)
#   a64      64 disks of 164 tracks of 16 records of 256 bytes, laid out as
#            disk A is
# then prints, for each, the medians of `d88ls IMAGE > /dev/null` and
# `d88ls -j IMAGE > /dev/null` (hyperfine), their ratio, the largest resident
# set of each (GNU time's %M) and the bytes each writes. Needs hyperfine and
# /usr/bin/time.
set -euo pipefail

# shellcheck source=bench/setup.sh
source "$(dirname "$0")/setup.sh"
bench_need lister.sh hyperfine
[ -x /usr/bin/time ] || { echo "lister.sh: /usr/bin/time (GNU time) is needed" >&2; exit 1; }
bench_setup lister.sh 10 lister-work "${1:-}" "${2:-}" d88ls
d88ls="$build/d88ls"

[ -f "$work/crowded.d88" ] || "$make_image" "$work/crowded.d88" listing 64 256 0 >/dev/null
[ -f "$work/a64.d88" ] || "$make_image" "$work/a64.d88" listing 64 16 256 >/dev/null

printf "%-8s %10s %10s %10s %6s %10s %10s %12s %12s\n" image "file bytes" "plain ms" "json ms" \
  ratio "plain KiB" "json KiB" "plain bytes" "json bytes"
for name in crowded a64; do
  image="$work/$name.d88"
  csv="$work/$name.csv"
  hyperfine -N --style none --warmup 2 --runs "$runs" --export-csv "$csv" \
    -n plain "$d88ls $image" -n json "$d88ls -j $image" >/dev/null
  # The medians, in order (column 4 of hyperfine's CSV).
  read -r -d '' plain json < <(awk -F, 'NR > 1 { print $4 }' "$csv") || true
  plain_rss=$(max_rss "$d88ls" "$image")
  json_rss=$(max_rss "$d88ls" -j "$image")
  plain_bytes=$("$d88ls" "$image" | wc -c)
  json_bytes=$("$d88ls" -j "$image" | wc -c)
  awk -v n="$name" -v size="$(wc -c <"$image")" -v p="$plain" -v j="$json" -v pr="$plain_rss" \
    -v jr="$json_rss" -v pb="$plain_bytes" -v jb="$json_bytes" 'BEGIN {
    printf "%-8s %10d %10.1f %10.1f %5.2fx %10d %10d %12d %12d\n", n, size, p * 1000, j * 1000,
      j / p, pr, jr, pb, jb }'
done
