#!/usr/bin/env bash
# Old build against new: times two rngscan binaries in turn, run by run (OLD,
# NEW, OLD, NEW, ...), over one seeded random file, in byte and bit mode, as a
# named file (`rngscan FILE`), as redirected standard input (`rngscan < FILE`)
# and through a pipe (`cat FILE | rngscan`). Every report must be the same:
# both programs print the same report, whichever way they read the file.
# Prints per configuration the median seconds and GB/s (10^9 bytes/s) of each
# program, the median and range of the paired ratios OLD time / NEW time
# (above 1: NEW is faster), and the peak resident set of each (through a pipe,
# that of rngscan, not of cat).
#
# Usage: bench/compare.sh OLD_BINARY NEW_BINARY
# Environment:
#   SIZE_MB   size of the random file in MiB (default 1024)
#   RUNS      timed runs of each program per configuration (default 5)
#   MODES     modes to run, of "byte bit" (default both)
#   INPUTS    inputs to run, of "named stdin piped" (default all three)
#   SCRATCH   directory for the file (default /tmp/rngscan-bench, shared with
#             whole_program.sh: same name, same seed, same bytes); a file of the
#             right size is reused
# The programs inherit the script's environment (RNGSCAN_THREADS=1 holds for
# both) and processor affinity, so pin it as a whole:
#   taskset -c 10,11 bench/compare.sh old/rngscan build/release/rngscan
#   MODES=byte INPUTS=piped RUNS=3 bench/compare.sh old/rngscan build/release/rngscan
# Exits 1 when a run fails and 3 when the reports differ (after the table).
set -euo pipefail
# shellcheck source=seeded_file.sh
source "$(dirname "$0")/seeded_file.sh"
# shellcheck source=timing.sh
source "$(dirname "$0")/timing.sh"

if (($# != 2)); then
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
fi
old=$1
new=$2
size_mb=${SIZE_MB:-1024}
runs=${RUNS:-5}
modes=${MODES:-byte bit}
inputs=${INPUTS:-$INPUT_FORMS}
scratch=${SCRATCH:-/tmp/rngscan-bench}

require_executables "$old" "$new"
require_size_and_runs "$size_mb" "$runs"
check_words MODES "$modes" "byte bit"
check_words INPUTS "$inputs" "$INPUT_FORMS"
cached_seeded_file "$size_mb" "$scratch"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "old: $old"
echo "new: $new"
echo "file: $file ($size_bytes bytes, seeded); $runs runs of each, OLD and NEW in turn"
echo "GB/s = 10^9 bytes/s; ratio = OLD time / NEW time per pair of runs (above 1: NEW is faster)"
printf '%-5s %-6s %9s %9s %9s %9s %7s %13s %12s %12s\n' mode input "old s" "old GB/s" \
    "new s" "new GB/s" ratio "ratio range" "old RSS KiB" "new RSS KiB"
for mode in $modes; do
    options=()
    [[ $mode == bit ]] && options=(-b)
    for input in $inputs; do
        old_times=()
        new_times=()
        ratios=()
        for ((i = 0; i < runs; i++)); do
            time_on "$input" "$file" "$work/out" "$old" "${options[@]}"
            check_report "$mode" "$work/out" "old, $input"
            old_us=$elapsed_us
            time_on "$input" "$file" "$work/out" "$new" "${options[@]}"
            check_report "$mode" "$work/out" "new, $input"
            new_us=$elapsed_us
            old_times+=("$old_us")
            new_times+=("$new_us")
            ratios+=("$(ratio_e4 "$old_us" "$new_us")")
        done
        old_rss=$(peak_rss_kib "$input" "$file" "$old" "${options[@]}")
        new_rss=$(peak_rss_kib "$input" "$file" "$new" "${options[@]}")
        old_median=$(median "${old_times[@]}")
        new_median=$(median "${new_times[@]}")
        printf '%-5s %-6s %9s %9s %9s %9s %7s %13s %12s %12s\n' "$mode" "$input" \
            "$(seconds "$old_median")" "$(gb_per_s "$old_median" "$size_bytes")" \
            "$(seconds "$new_median")" "$(gb_per_s "$new_median" "$size_bytes")" \
            "$(ratio_median "${ratios[@]}")" "$(ratio_range "${ratios[@]}")" \
            "$old_rss" "$new_rss"
    done
done

reports_summary "$runs" || exit 3
echo "reports: identical, every run of both programs in each mode"
