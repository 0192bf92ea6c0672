#!/usr/bin/env bash
# What an output option costs: times one rngscan binary plain and with the
# given options in turn, run by run (plain, with, plain, with, ...), over the
# seeded random file of compare.sh, in byte and bit mode, as a named file and
# through standard input. Prints per configuration the median seconds of
# each, and the median and range of the paired ratios WITH time / PLAIN time
# (above 1: the options cost time).
#
# Usage: bench/option_cost.sh BINARY OPTION...
#   e.g. taskset -c 2,3 bench/option_cost.sh build/release/rngscan -j
# Environment:
#   SIZE_MB   size of the random file in MiB (default 1024)
#   RUNS      timed runs of each per configuration (default 9)
#   SCRATCH   directory for the file (default /tmp/rngscan-bench, shared with
#             compare.sh and whole_program.sh); a file of the right size is reused
set -euo pipefail
# shellcheck source=bench/seeded_file.sh
source "$(dirname "$0")/seeded_file.sh"

if (($# < 2)); then
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
fi
binary=$1
shift
options=("$@")
size_mb=${SIZE_MB:-1024}
runs=${RUNS:-9}
scratch=${SCRATCH:-/tmp/rngscan-bench}
mkdir -p "$scratch"
file=$scratch/random-${size_mb}M.bin
make_seeded_random_file "$file" $((size_mb * 1048576))
cat "$file" >/dev/null  # into the page cache

# Runs the binary with the words given on the file ($1: named or stdin); sets
# elapsed_us. Exits on a failed run: an option that fails costs nothing.
run_once() {
    local input=$1 start end
    shift
    start=${EPOCHREALTIME//[!0-9]/}
    if [[ $input == named ]]; then
        "$binary" "$@" "$file" </dev/null >/dev/null
    else
        "$binary" "$@" <"$file" >/dev/null
    fi
    end=${EPOCHREALTIME//[!0-9]/}
    elapsed_us=$((end - start))
}

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "binary: $binary; options: ${options[*]}; file: $file; $runs runs of each, in turn"
printf '%-5s %-6s %10s %10s %8s %15s\n' mode input "plain s" "with s" ratio "ratio range"
for mode in byte bit; do
    mode_options=()
    [[ $mode == bit ]] && mode_options=(-b)
    for input in named stdin; do
        plain=()
        with=()
        ratios=()
        for ((i = 0; i < runs; i++)); do
            run_once "$input" "${mode_options[@]}"
            plain+=("$elapsed_us")
            run_once "$input" "${mode_options[@]}" "${options[@]}"
            with+=("$elapsed_us")
            ratios+=("$(awk -v w="$elapsed_us" -v p="${plain[i]}" 'BEGIN {printf "%.4f", w / p}')")
        done
        mapfile -t sorted < <(printf '%s\n' "${ratios[@]}" | sort -n)
        printf '%-5s %-6s %10.3f %10.3f %8.4f %15s\n' "$mode" "$input" \
            "$(awk -v us="$(median "${plain[@]}")" 'BEGIN {print us / 1e6}')" \
            "$(awk -v us="$(median "${with[@]}")" 'BEGIN {print us / 1e6}')" \
            "$(median "${ratios[@]}")" "${sorted[0]}-${sorted[runs - 1]}"
    done
done
