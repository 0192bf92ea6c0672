# shellcheck shell=bash
# Sourced by the timing scripts: running a program on a file in each of the
# ways rngscan reads one, the clock, medians and fixed-point figures, and the
# check that every report is the same. Bash has no floating point, so times
# are whole microseconds and ratios whole units of 10^-4.

# The ways a file reaches the program: named (the file as the last argument,
# mapped or read by name), stdin (standard input redirected from the file) and
# piped (`cat FILE |`).
# shellcheck disable=SC2034 # read by the scripts that source this file
INPUT_FORMS="named stdin piped"

# Checks that the words of $2 (from variable $1) are all among the words of $3;
# exits with status 2 otherwise.
check_words() {
    local word
    if [[ -z ${2// /} ]]; then
        echo "$1 is empty; choose from: $3" >&2
        exit 2
    fi
    for word in $2; do
        if [[ " $3 " != *" $word "* ]]; then
            echo "$1: unknown word '$word'; choose from: $3" >&2
            exit 2
        fi
    done
}

# Exits with status 2 unless every argument is an executable file.
require_executables() {
    local program
    for program in "$@"; do
        if [[ ! -x $program ]]; then
            echo "not an executable: $program" >&2
            exit 2
        fi
    done
}

# Exits with status 2 unless $1 (SIZE_MB) and $2 (RUNS) are positive integers.
require_size_and_runs() {
    if ! [[ $1 =~ ^[1-9][0-9]*$ && $2 =~ ^[1-9][0-9]*$ ]]; then
        echo "SIZE_MB and RUNS must be positive integers" >&2
        exit 2
    fi
}

# Runs "${@:4}" on file $2 as input $1 (named, stdin or piped) with standard
# output to $3; returns the program's status (cat's when only cat failed).
run_on() {
    local input=$1 file=$2 out=$3
    shift 3
    # shellcheck disable=SC2002 # the pipe is what is measured
    case $input in
        named) "$@" "$file" </dev/null >"$out" ;;
        stdin) "$@" <"$file" >"$out" ;;
        piped) cat "$file" | "$@" >"$out" ;;
        *)
            echo "run_on: unknown input $input" >&2
            return 2
            ;;
    esac
}

# Microseconds since the epoch in `clock`; bash's own clock when it has one
# (no fork inside the timed span).
now_us() {
    local t=${EPOCHREALTIME:-}
    [[ -n $t ]] || t=$(date +%s.%6N)
    clock=${t//[!0-9]/}
}

# run_on with its arguments, timed: sets elapsed_us (at least 1). A failing
# run stops the script with status 1. No subshell, so that the caller sees
# elapsed_us and a failure ends the script.
time_on() {
    local start status=0
    now_us
    start=$clock
    run_on "$@" || status=$?
    now_us
    # shellcheck disable=SC2034 # read by the caller
    elapsed_us=$((clock - start > 0 ? clock - start : 1))
    if ((status != 0)); then
        echo "failed with status $status: ${*:4} ($1 $2)" >&2
        exit 1
    fi
}

# Peak resident set in KiB of "${@:3}" run on file $2 as input $1, from one
# more run under GNU time; for piped, that of the program, not of cat. "-"
# without GNU time.
peak_rss_kib() {
    local input=$1 file=$2
    shift 2
    if [[ ! -x /usr/bin/time ]]; then
        echo "-"
        return
    fi
    # shellcheck disable=SC2002 # the pipe is what is measured
    case $input in
        named) /usr/bin/time -f %M "$@" "$file" </dev/null 2>&1 >/dev/null | tail -n 1 ;;
        stdin) /usr/bin/time -f %M "$@" <"$file" 2>&1 >/dev/null | tail -n 1 ;;
        piped) cat "$file" | /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1 ;;
    esac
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

# Microseconds $1 as seconds, and as GB/s (10^9 bytes/s) for $2 bytes.
seconds() { decimal "$(div_round "$1" 1000)" 3; }
gb_per_s() { decimal "$(div_round "$2" $(($1 * 10)))" 2; }

# The ratio $1 / $2 in units of 10^-4.
ratio_e4() { div_round $(($1 * 10000)) "$2"; }

# Median of the ratios given as arguments (units of 10^-4) with three
# decimals, and their range, lowest-highest, with two.
ratio_median() { decimal "$(div_round "$(median "$@")" 10)" 3; }
ratio_range() {
    local sorted
    mapfile -t sorted < <(printf '%s\n' "$@" | sort -n)
    printf '%s-%s' "$(decimal "$(div_round "${sorted[0]}" 100)" 2)" \
        "$(decimal "$(div_round "${sorted[-1]}" 100)" 2)"
}

# The report of one run ($2) against the first one of its kind ($1, e.g. the
# mode), kept in the directory $work: a difference is shown once per label
# ($3, which says what ran) and counted; reports_summary tells at the end.
reports_differ=0
declare -A reference_label differing_runs
check_report() {
    # shellcheck disable=SC2154 # $work is the caller's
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

# After the table: when any report differed, says so loudly (with $1, the runs
# of each label) and returns 1.
reports_summary() {
    local label
    ((reports_differ)) || return 0
    {
        echo
        echo "!!!!!!!! WARNING: $reports_differ RUNS PRINTED ANOTHER REPORT; see above !!!!!!!!"
        for label in "${!differing_runs[@]}"; do
            echo "  $label: ${differing_runs[$label]} of $1 runs"
        done
    } >&2
    return 1
}
