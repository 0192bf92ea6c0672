#!/usr/bin/env bash
# What the reports along the input cost: times the plain scan and the scan
# with a segment map or doublings in turn, run by run, with every thread, on
# one page-cached seeded random file, and prints per configuration the median
# seconds of each and the median and range of the paired ratios plain time /
# option time (1.00: no cost; above 0.9: within the 0.9x aim). Then the peak
# resident set of a segment map of 1 KiB segments over a sparse file.
#
# Usage: bench/along_input.sh [RNGSCAN]
#   RNGSCAN  default build/release/rngscan
# Environment:
#   SIZE_MB     size of the random file in MiB (default 1024)
#   RUNS        timed runs of each form per configuration (default 7)
#   SPARSE_GB   size of the sparse file in GiB (default 8; 0 leaves it out)
#   SCRATCH     directory for the files (default /tmp/rngscan-bench, shared with
#               the other scripts); a random file of the right size is reused
set -euo pipefail
# shellcheck source=seeded_file.sh
source "$(dirname "$0")/seeded_file.sh"
# shellcheck source=timing.sh
source "$(dirname "$0")/timing.sh"

if (($# > 1)); then
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$root/build/release/rngscan}
size_mb=${SIZE_MB:-1024}
runs=${RUNS:-7}
sparse_gb=${SPARSE_GB:-8}
require_executables "$binary"
require_size_and_runs "$size_mb" "$runs"
cached_seeded_file "$size_mb" "${SCRATCH:-/tmp/rngscan-bench}" # sets file
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# input, then the option words (CSV, so that the records are short)
configurations=(
    "named -t -s1M"
    "named -t -s64K"
    "named -t -s1K"
    "named -s1K"
    "piped -t -p"
)
printf '%-16s %9s %9s %8s %11s\n' configuration "plain s" "option s" ratio "ratio range"
for configuration in "${configurations[@]}"; do
    read -r input words <<<"$configuration"
    read -ra option <<<"$words"
    plain=()
    with=()
    ratios=()
    time_on "$input" "$file" /dev/null "$binary" -t # warm-up
    for ((i = 0; i < runs; i++)); do
        time_on "$input" "$file" /dev/null "$binary" -t
        plain+=("$elapsed_us")
        time_on "$input" "$file" /dev/null "$binary" "${option[@]}"
        with+=("$elapsed_us")
        ratios+=("$(ratio_e4 "${plain[-1]}" "$elapsed_us")")
    done
    printf '%-16s %9s %9s %8s %11s\n' "$input ${option[*]}" \
        "$(seconds "$(median "${plain[@]}")")" "$(seconds "$(median "${with[@]}")")" \
        "$(ratio_median "${ratios[@]}")" "$(ratio_range "${ratios[@]}")"
done

if ((sparse_gb > 0)); then
    sparse=$work/sparse.bin
    truncate -s "${sparse_gb}G" "$sparse"
    echo "peak RSS of -t -s1K over a ${sparse_gb} GiB sparse file:" \
        "$(peak_rss_kib named "$sparse" "$binary" -t -s1K) KiB"
fi
