#!/usr/bin/env bash
# Old build against new: times two rngscan binaries in turn, run by run (OLD,
# NEW, OLD, NEW, ...), over one seeded random file, in byte and bit mode, as a
# named file (mapped) and through standard input (stream). Every report must
# be the same: both programs print the same report, whichever way they read
# the file. Prints per configuration the median seconds and GB/s (10^9 bytes/s)
# of each program, the median and range of the paired ratios OLD time / NEW
# time (above 1: NEW is faster), and the peak resident set of each.
#
# Usage: bench/compare.sh OLD_BINARY NEW_BINARY
# Environment:
#   SIZE_MB   size of the random file in MiB (default 1024)
#   RUNS      timed runs of each program per configuration (default 5)
#   SCRATCH   directory for the file (default /tmp/rngscan-bench, shared with
#             whole_program.sh: same name, same seed, same bytes); a file of the
#             right size is reused
# The programs inherit the script's processor affinity, so pin it as a whole:
#   taskset -c 10,11 bench/compare.sh old/rngscan build/release/rngscan
# Exits 1 when a run fails and 3 when the reports differ (after the table).
set -euo pipefail
# shellcheck source=bench/seeded_file.sh
source "$(dirname "$0")/seeded_file.sh"

if (($# != 2)); then
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
fi
old=$1
new=$2
size_mb=${SIZE_MB:-1024}
runs=${RUNS:-5}
scratch=${SCRATCH:-/tmp/rngscan-bench}

for program in "$old" "$new"; do
    if [[ ! -x $program ]]; then
        echo "not an executable: $program" >&2
        exit 2
    fi
done
if ! [[ $size_mb =~ ^[1-9][0-9]*$ && $runs =~ ^[1-9][0-9]*$ ]]; then
    echo "SIZE_MB and RUNS must be positive integers" >&2
    exit 2
fi
mkdir -p "$scratch"

size_bytes=$((size_mb * 1048576))
file=$scratch/random-${size_mb}M.bin
make_seeded_random_file "$file" "$size_bytes"
# Read once, so every timed run finds the whole file in the page cache.
cat "$file" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Microseconds since the epoch; bash's own clock when it has one (no fork).
now_us() {
    local t=${EPOCHREALTIME:-}
    [[ -n $t ]] || t=$(date +%s.%6N)
    clock=${t//[!0-9]/}
}

# Runs one configuration of one program with its report in $4; sets elapsed_us.
# $1 program, $2 mode (byte, bit), $3 input (named, stdin).
run_once() {
    local options=()
    [[ $2 == bit ]] && options=(-b)
    local start status=0
    now_us
    start=$clock
    if [[ $3 == named ]]; then
        "$1" "${options[@]}" "$file" </dev/null >"$4" || status=$?
    else
        "$1" "${options[@]}" <"$file" >"$4" || status=$?
    fi
    now_us
    elapsed_us=$((clock - start > 0 ? clock - start : 1))
    if ((status != 0)); then
        echo "failed with status $status: $1 ${options[*]} ($3)" >&2
        exit 1
    fi
}

# Peak resident set in KiB of program $1 with options $2 (may be empty) on
# the file, named ($3 = named) or on standard input.
peak_rss_kib() {
    if [[ ! -x /usr/bin/time ]]; then
        echo "-"
    elif [[ $3 == named ]]; then
        /usr/bin/time -f %M "$1" $2 "$file" 2>&1 >/dev/null | tail -n 1
    else
        /usr/bin/time -f %M "$1" $2 <"$file" 2>&1 >/dev/null | tail -n 1
    fi
}

# Median of the integers given as arguments (the mean of the middle two for
# an even count).
median() {
    local sorted
    mapfile -t sorted < <(printf '%s\n' "$@" | sort -n)
    local n=${#sorted[@]}
    if ((n % 2)); then
        echo "${sorted[n / 2]}"
    else
        echo $(((sorted[n / 2 - 1] + sorted[n / 2]) / 2))
    fi
}

# $1 / $2 rounded to the nearest integer (both positive).
div_round() { echo $(((2 * $1 + $2) / (2 * $2))); }

# An integer in units of 10^-$2 written as a decimal.
decimal() { printf '%d.%0*d' $(($1 / 10 ** $2)) "$2" $(($1 % 10 ** $2)); }

# The report of one run ($2) against the first one of its mode ($1): a
# difference is shown once per program and input ($3) and counted; the exit
# status says so at the end.
reports_differ=0
declare -A reference_label differing_runs
check_report() {
    local reference=$work/report-$1 report=$2 label="$1 mode, $3"
    if [[ ! -f $reference ]]; then
        cp "$report" "$reference"
        reference_label[$1]=$label
        return
    fi
    if ! cmp -s "$reference" "$report"; then
        reports_differ=$((reports_differ + 1))
        differing_runs[$label]=$((${differing_runs[$label]:-0} + 1))
        ((${differing_runs[$label]} == 1)) || return 0
        {
            echo
            echo "!!!!!!!! WARNING: REPORTS DIFFER !!!!!!!!"
            echo "--- ${reference_label[$1]}"
            echo "+++ $label (later runs of it are only counted)"
            diff "$reference" "$report" || true
            echo "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"
            echo
        } >&2
    fi
}

echo "old: $old"
echo "new: $new"
echo "file: $file ($size_bytes bytes, seeded); $runs runs of each, OLD and NEW in turn"
echo "GB/s = 10^9 bytes/s; ratio = OLD time / NEW time per pair of runs (above 1: NEW is faster)"
printf '%-5s %-6s %9s %9s %9s %9s %7s %13s %12s %12s\n' mode input "old s" "old GB/s" \
    "new s" "new GB/s" ratio "ratio range" "old RSS KiB" "new RSS KiB"
for mode in byte bit; do
    for input in named stdin; do
        old_times=()
        new_times=()
        ratios=()
        for ((i = 0; i < runs; i++)); do
            run_once "$old" "$mode" "$input" "$work/out"
            check_report "$mode" "$work/out" "old, $input"
            old_us=$elapsed_us
            run_once "$new" "$mode" "$input" "$work/out"
            check_report "$mode" "$work/out" "new, $input"
            new_us=$elapsed_us
            old_times+=("$old_us")
            new_times+=("$new_us")
            ratios+=("$(div_round $((old_us * 10000)) "$new_us")")
        done
        option=
        [[ $mode == bit ]] && option=-b
        old_rss=$(peak_rss_kib "$old" "$option" "$input")
        new_rss=$(peak_rss_kib "$new" "$option" "$input")
        old_median=$(median "${old_times[@]}")
        new_median=$(median "${new_times[@]}")
        mapfile -t sorted_ratios < <(printf '%s\n' "${ratios[@]}" | sort -n)
        printf '%-5s %-6s %9s %9s %9s %9s %7s %13s %12s %12s\n' "$mode" "$input" \
            "$(decimal "$(div_round "$old_median" 1000)" 3)" \
            "$(decimal "$(div_round "$size_bytes" $((old_median * 10)))" 2)" \
            "$(decimal "$(div_round "$new_median" 1000)" 3)" \
            "$(decimal "$(div_round "$size_bytes" $((new_median * 10)))" 2)" \
            "$(decimal "$(div_round "$(median "${ratios[@]}")" 10)" 3)" \
            "$(decimal "$(div_round "${sorted_ratios[0]}" 100)" 2)-$(decimal \
                "$(div_round "${sorted_ratios[runs - 1]}" 100)" 2)" \
            "$old_rss" "$new_rss"
    done
done

if ((reports_differ)); then
    {
        echo
        echo "!!!!!!!! WARNING: $reports_differ RUNS PRINTED ANOTHER REPORT; see above !!!!!!!!"
        for label in "${!differing_runs[@]}"; do
            echo "  $label: ${differing_runs[$label]} of $runs runs"
        done
    } >&2
    exit 3
fi
echo "reports: identical, every run of both programs in each mode"
