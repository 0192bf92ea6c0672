#!/usr/bin/env bash
# rngscan through a pipe against the reader it should keep up with: times
# `cat FILE | pipe_read_baseline` (which enlarges its pipe as far as
# /proc/sys/fs/pipe-max-size allows and only reads), the same reader with the
# pipe left as it is (`--keep-size`), and `cat FILE | rngscan` in byte and bit
# mode, over one page-cached seeded random file. Each round runs every command
# once, starting one command later than the round before, so that drift on a
# shared machine hits them alike. Prints per command the median seconds and
# GB/s (10^9 bytes/s), the median and range of the paired ratios reader time /
# its time (above 1: faster than the reader), and the peak resident set of one
# more run (of the reader or rngscan, not of cat). The reader must count every
# byte and every report of a mode must be the same.
#
# Usage: bench/pipe_read.sh [RNGSCAN] [PIPE_READ_BASELINE]
#   RNGSCAN             default build/release/rngscan
#   PIPE_READ_BASELINE  default build/release/bench/pipe_read_baseline
# Environment:
#   SIZE_MB   size of the random file in MiB (default 1024)
#   RUNS      rounds (default 5)
#   MODES     rngscan modes to run, of "byte bit" (default both)
#   SCRATCH   directory for the file (default /tmp/rngscan-bench; the same file
#             as compare.sh's, reused when it has the right size)
# Pin it as a whole, e.g. taskset -c 10,11 bench/pipe_read.sh
# Exits 1 when a run fails and 3 when the reports differ (after the table).
set -euo pipefail
# shellcheck source=seeded_file.sh
source "$(dirname "$0")/seeded_file.sh"
# shellcheck source=timing.sh
source "$(dirname "$0")/timing.sh"

if (($# > 2)); then
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$root/build/release/rngscan}
reader=${2:-$root/build/release/bench/pipe_read_baseline}
size_mb=${SIZE_MB:-1024}
runs=${RUNS:-5}
modes=${MODES:-byte bit}
scratch=${SCRATCH:-/tmp/rngscan-bench}

require_executables "$binary" "$reader"
require_size_and_runs "$size_mb" "$runs"
check_words MODES "$modes" "byte bit"
cached_seeded_file "$size_mb" "$scratch"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The commands, by name: the reader first, as the one the others are held to.
commands=(reader kept)
for mode in $modes; do
    commands+=("$mode")
done

# Sets `command` to the program and arguments of the named command.
command_of() {
    case $1 in
        reader) command=("$reader") ;;
        kept) command=("$reader" --keep-size) ;;
        byte) command=("$binary") ;;
        bit) command=("$binary" -b) ;;
    esac
}

# What the table calls a command.
label_of() {
    case $1 in
        reader) echo "cat FILE | pipe_read_baseline" ;;
        kept) echo "cat FILE | pipe_read_baseline --keep-size" ;;
        byte) echo "cat FILE | rngscan" ;;
        bit) echo "cat FILE | rngscan -b" ;;
    esac
}

# One timed run of the named command; its output is checked.
run_command() {
    command_of "$1"
    time_on piped "$file" "$work/out" "${command[@]}"
    case $1 in
        reader | kept)
            if [[ $(<"$work/out") != "$size_bytes" ]]; then
                echo "the reader counted $(<"$work/out") bytes of $size_bytes: ${command[*]}" >&2
                exit 1
            fi
            ;;
        *) check_report "$1" "$work/out" "cat FILE |" ;;
    esac
}

# One warm-up of the reader, which also tells the pipe size it gets.
# shellcheck disable=SC2002 # the pipe is what is measured
pipe_size=$(cat "$file" | "$reader" --show-size 2>&1 >/dev/null)

declare -A times ratios
count=${#commands[@]}
for ((round = 0; round < runs; round++)); do
    declare -A round_us=()
    for ((slot = 0; slot < count; slot++)); do
        name=${commands[(round + slot) % count]}
        run_command "$name"
        round_us[$name]=$elapsed_us
    done
    for name in "${commands[@]}"; do
        times[$name]+="${round_us[$name]} "
        ratios[$name]+="$(ratio_e4 "${round_us[reader]}" "${round_us[$name]}") "
    done
done

echo "rngscan: $binary"
echo "reader: $reader ($pipe_size; /proc/sys/fs/pipe-max-size $(cat /proc/sys/fs/pipe-max-size 2>/dev/null || echo '?'))"
echo "file: $file ($size_bytes bytes, seeded), page-cached; $runs rounds, each command once per round"
echo "GB/s = 10^9 bytes/s; vs reader = reader time / its time per round (above 1: faster than the reader)"
printf '%-42s %9s %7s %9s %11s %12s\n' command "median s" GB/s "vs reader" range "peak RSS KiB"
for name in "${commands[@]}"; do
    command_of "$name"
    read -r -a command_times <<<"${times[$name]}"
    read -r -a command_ratios <<<"${ratios[$name]}"
    command_median=$(median "${command_times[@]}")
    printf '%-42s %9s %7s %9s %11s %12s\n' "$(label_of "$name")" "$(seconds "$command_median")" \
        "$(gb_per_s "$command_median" "$size_bytes")" "$(ratio_median "${command_ratios[@]}")" \
        "$(ratio_range "${command_ratios[@]}")" "$(peak_rss_kib piped "$file" "${command[@]}")"
done

reports_summary "$runs" || exit 3
echo "reports: identical, every run in each mode; the reader counted every byte"
