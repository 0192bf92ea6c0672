#!/usr/bin/env bash
# How one rngscan binary scales with threads: times it with RNGSCAN_THREADS
# set to each thread count, in byte and bit mode, on one page-cached seeded
# random file, as a named file (and, through INPUTS, as redirected standard
# input and through a pipe). Each round runs every thread count once, starting
# one count later than the round before, so that drift on a shared machine
# hits them alike. Prints per mode and input, for each count, the median
# seconds and GB/s (10^9 bytes/s), the speed-up against the first count (the
# median and range of the paired ratios: its time / this count's time, per
# round) and the peak resident set of one more run. Every report of a mode
# must be the same, whatever the thread count and input.
#
# Usage: bench/scaling.sh PROGRAM
# Environment:
#   THREADS   thread counts (default "1 2 4 8 all"); `all` is the number of
#             processors in the affinity mask (nproc), and by default the
#             counts above it are left out
#   SIZE_MB   size of the random file in MiB (default 1024)
#   RUNS      rounds (default 5)
#   MODES     modes to run, of "byte bit" (default both)
#   INPUTS    inputs to run, of "named stdin piped" (default named)
#   SCRATCH   directory for the file (default /tmp/rngscan-bench; the same file
#             as compare.sh's, reused when it has the right size)
# The affinity given to the script holds for the program and sets `all`:
#   taskset -c 0-7 bench/scaling.sh build/release/rngscan
#   THREADS="1 all" MODES=byte INPUTS="named piped" bench/scaling.sh build/release/rngscan
# Exits 1 when a run fails and 3 when the reports differ (after the table).
set -euo pipefail
# shellcheck source=seeded_file.sh
source "$(dirname "$0")/seeded_file.sh"
# shellcheck source=timing.sh
source "$(dirname "$0")/timing.sh"

if (($# != 1)); then
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
fi
program=$1
size_mb=${SIZE_MB:-1024}
runs=${RUNS:-5}
modes=${MODES:-byte bit}
inputs=${INPUTS:-named}
scratch=${SCRATCH:-/tmp/rngscan-bench}
# nproc counts the affinity mask, unless OpenMP's variables say otherwise.
processors=$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)

require_executables "$program"
require_size_and_runs "$size_mb" "$runs"
check_words MODES "$modes" "byte bit"
check_words INPUTS "$inputs" "$INPUT_FORMS"

# The thread counts, each once, in the order given.
counts=()
add_count() {
    local count
    for count in "${counts[@]}"; do
        [[ $count == "$1" ]] && return
    done
    counts+=("$1")
}
if [[ -n ${THREADS:-} ]]; then
    for word in $THREADS; do
        [[ $word == all ]] && word=$processors
        if ! [[ $word =~ ^[1-9][0-9]*$ ]]; then
            echo "THREADS: '$word' is neither a positive integer nor all" >&2
            exit 2
        fi
        add_count "$word"
    done
else
    for count in 1 2 4 8; do
        ((count <= processors)) && add_count "$count"
    done
    add_count "$processors"
fi
if ((${#counts[@]} == 0)); then
    echo "THREADS is empty" >&2
    exit 2
fi
cached_seeded_file "$size_mb" "$scratch"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

first=${counts[0]}
echo "program: $program"
echo "file: $file ($size_bytes bytes, seeded), page-cached; $runs rounds, each thread count once per round"
echo "processors in the affinity mask: $processors; thread counts: ${counts[*]}"
echo "GB/s = 10^9 bytes/s; speed-up = time at $first thread(s) / time at N, per round (median, range)"
printf '%-5s %-6s %7s %9s %7s %9s %11s %12s\n' mode input threads "median s" GB/s speed-up \
    range "peak RSS KiB"
count_of=${#counts[@]}
for mode in $modes; do
    options=()
    [[ $mode == bit ]] && options=(-b)
    for input in $inputs; do
        declare -A times=() ratios=() round_us=()
        for ((round = 0; round < runs; round++)); do
            for ((slot = 0; slot < count_of; slot++)); do
                threads=${counts[(round + slot) % count_of]}
                RNGSCAN_THREADS=$threads time_on "$input" "$file" "$work/out" "$program" \
                    "${options[@]}"
                check_report "$mode" "$work/out" "$input, RNGSCAN_THREADS=$threads"
                round_us[$threads]=$elapsed_us
            done
            for threads in "${counts[@]}"; do
                times[$threads]+="${round_us[$threads]} "
                ratios[$threads]+="$(ratio_e4 "${round_us[$first]}" "${round_us[$threads]}") "
            done
        done
        for threads in "${counts[@]}"; do
            read -r -a count_times <<<"${times[$threads]}"
            read -r -a count_ratios <<<"${ratios[$threads]}"
            count_median=$(median "${count_times[@]}")
            rss=$(RNGSCAN_THREADS=$threads peak_rss_kib "$input" "$file" "$program" "${options[@]}")
            printf '%-5s %-6s %7s %9s %7s %9s %11s %12s\n' "$mode" "$input" "$threads" \
                "$(seconds "$count_median")" "$(gb_per_s "$count_median" "$size_bytes")" \
                "$(ratio_median "${count_ratios[@]}")" "$(ratio_range "${count_ratios[@]}")" "$rss"
        done
    done
done

reports_summary "$runs" || exit 3
echo "reports: identical, every run in each mode, at every thread count"
