#!/usr/bin/env bash
# Reproduces the system-call and timing figures of doc/performance.md.
#
#   bench/syscalls.sh [BUILD_DIR [WORK_DIR]]
#
# Builds d88cut and the image generators in BUILD_DIR (default build-bench),
# writes the demo image and two 64-disk images (disks B, A, D, ... and 64
# disks B) into WORK_DIR (default BUILD_DIR/bench-work), counts d88cut's
# system calls on each with strace, and times d88cut against
# `cat IMAGE > /dev/null`. d88cut cuts into folders in two places:
#   - WORK_DIR, on the file system to be measured (ext4 under the build folder
#     by default);
#   - a folder on tmpfs (TMPFS, default /dev/shm), where writing costs no disk
#     work: what is left is the reading and the system calls. When TMPFS is
#     not on tmpfs those runs are left out, with a note.
# Needs strace; uses hyperfine when it is installed (RUNS sets the run count).
set -euo pipefail

# shellcheck source=bench/setup.sh
source "$(dirname "$0")/setup.sh"
bench_need syscalls.sh strace
bench_setup syscalls.sh 30 bench-work "${1:-}" "${2:-}" d88cut make_demo_image

# The file system type of a folder (ext4, tmpfs, ...): of the last mount
# there, when several are stacked.
fs_type() {
  local type
  type="$(findmnt -n -o FSTYPE -T "$1" 2>/dev/null | tail -n 1)"
  [ -n "$type" ] || type="$(stat -f -c %T "$1")"
  echo "$type"
}

tmpfs=""
tmpfs_base="${TMPFS:-/dev/shm}"
if [ -d "$tmpfs_base" ] && [ "$(fs_type "$tmpfs_base")" = tmpfs ]; then
  tmpfs="$(mktemp -d "$tmpfs_base/d88cut-syscalls.XXXXXX")"
  trap 'rm -rf "$tmpfs"' EXIT
else
  echo "Note: $tmpfs_base is not a folder on tmpfs, so the tmpfs runs are left out. Set TMPFS to"
  echo "a folder on tmpfs (for example after 'mount -t tmpfs tmpfs /mnt/tmpfs') to have them."
  echo
fi
disk_fs="$(fs_type "$work")"

d88cut="$build/d88cut"
"$build/make_demo_image" "$work/demo.d88" >/dev/null
"$make_image" "$work/sets64.d88" sets 64 >/dev/null
"$make_image" "$work/b64.d88" b 64 >/dev/null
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

# Calls of the whole process (loader included), from strace -c. "stat" sums
# the stat family (newfstatat on x86-64: the loader's, stdio's fstat of each
# open file, and the tool's lstat of each output name).
call_counts() {
  awk '
    $NF ~ /^(read|lseek|openat|write|close|rename|renameat|renameat2)$/ { calls[$NF] += $4 }
    $NF ~ /^(newfstatat|fstat|fstat64|lstat|lstat64|stat|stat64|fstatat64|statx)$/ { calls["stat"] += $4 }
    END {
      printf "%6d %6d %6d %6d %6d %6d %6d", calls["read"], calls["lseek"], calls["openat"], calls["write"],
        calls["close"], calls["rename"] + calls["renameat"] + calls["renameat2"], calls["stat"]
    }' "$1"
}

# Of a full strace log: the files created exclusively (O_EXCL, the temporary
# files) and the lstat calls (stat without following a link).
exclusive_counts() {
  awk '
    /open(at)?\(/ && /O_EXCL/ { excl++ }
    /AT_SYMLINK_NOFOLLOW/ || /lstat(64)?\(/ { lstat++ }
    END { printf "%6d %6d", excl, lstat }' "$1"
}

echo "System calls per run (whole process, the loader's included), and bytes read from the image."
echo "excl: openat with O_EXCL (each output's temporary file); lstat: stat of a name, not followed."
printf "%-7s %-7s %10s %6s %6s %6s %6s %6s %6s %6s %6s %6s %12s\n" image command "file bytes" \
  read lseek openat write close rename stat excl lstat "bytes read"
for name in "${images[@]}"; do
  image="$work/$name.d88"
  size=$(stat -c %s "$image")
  scratch="$work/run-$name"
  rm -rf "$scratch" && mkdir -p "$scratch"
  # The first run makes the files, so the counted runs replace them, as a
  # repeated run does.
  (cd "$scratch" && "$d88cut" "$image" >/dev/null)
  (cd "$scratch" && strace -f -c -o "$work/$name.d88cut.count" "$d88cut" "$image" >/dev/null)
  (cd "$scratch" && strace -f -o "$work/$name.d88cut.trace" "$d88cut" "$image" >/dev/null)
  strace -f -c -o "$work/$name.cat.count" cat "$image" >/dev/null
  strace -f -o "$work/$name.cat.trace" cat "$image" >/dev/null
  printf "%-7s %-7s %10d %s %s %12d\n" "$name" d88cut "$size" "$(call_counts "$work/$name.d88cut.count")" \
    "$(exclusive_counts "$work/$name.d88cut.trace")" "$(image_bytes "$work/$name.d88cut.trace" "$image")"
  printf "%-7s %-7s %10d %s %s %12d\n" "$name" cat "$size" "$(call_counts "$work/$name.cat.count")" \
    "$(exclusive_counts "$work/$name.cat.trace")" "$(image_bytes "$work/$name.cat.trace" "$image")"
done
echo
echo "The calls for one output file (the last one of the demo run):"
awk '/rename\(/ { last = NR } { line[NR] = $0 } END {
    for (i = last; i > 0 && line[i] !~ /AT_SYMLINK_NOFOLLOW|lstat/; --i) {}
    for (j = i; j <= last; ++j) { sub(/^[0-9]+ +/, "", line[j]); print "  " line[j] } }' \
  "$work/demo.d88cut.trace"
echo

if ! command -v hyperfine >/dev/null; then
  echo "hyperfine is not installed: no timings."
  exit 0
fi
echo "Time per run, page cache warm. d88cut cuts into a folder holding the files of its previous"
echo "run (replacing them, as a repeated run does), on tmpfs and on $disk_fs ($work),"
echo "and into a folder emptied before every run on $disk_fs; medians of $runs runs:"
for name in "${images[@]}"; do
  image="$work/$name.d88"
  scratch="$work/run-$name"
  fresh="$work/fresh-$name"
  rm -rf "$fresh" && mkdir -p "$fresh"
  tmpfs_cmd=()
  tmpfs_prepare=()
  if [ -n "$tmpfs" ]; then
    mkdir -p "$tmpfs/$name"
    tmpfs_cmd=(-n "d88cut $name on tmpfs (replacing)" "env -C '$tmpfs/$name' '$d88cut' '$image'")
    tmpfs_prepare=(--prepare true)
  fi
  # No shell in between (-N); env -C enters each folder, for every command
  # alike. hyperfine sends standard output to /dev/null. The prepare commands
  # pair with the commands in order.
  hyperfine -N --style none --warmup 3 --runs "$runs" --export-csv "$work/$name.times.csv" \
    --prepare true "${tmpfs_prepare[@]}" --prepare true --prepare "find '$fresh' -mindepth 1 -delete" \
    -n "cat $name" "env -C '$scratch' cat '$image'" \
    "${tmpfs_cmd[@]}" \
    -n "d88cut $name on $disk_fs (replacing)" "env -C '$scratch' '$d88cut' '$image'" \
    -n "d88cut $name on $disk_fs (fresh folder)" "env -C '$fresh' '$d88cut' '$image'" >/dev/null
  # Medians (the names hold no comma), since a disk file system's flushes put a long tail on the mean.
  awk -F, 'NR == 2 { base = $4 }
    NR == 1 { printf "%-36s %10s %10s %10s %8s\n", "command", "median", "min", "max", "vs cat" }
    NR > 1 { printf "%-36s %7.1f ms %7.1f ms %7.1f ms %7.2fx\n", $1, $4 * 1000, $7 * 1000, $8 * 1000, $4 / base }' \
    "$work/$name.times.csv"
  echo
done
