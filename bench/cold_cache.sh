#!/usr/bin/env bash
# rngscan on a file that is not in the page cache, against the two things it
# cannot beat: reading the file cold with cat, and scanning it warm. For each
# of RUNS rounds, in turn: the file is dropped from the page cache before each
# cold run of `cat FILE`, `rngscan FILE` and `rngscan < FILE` (their order
# rotating from round to round), then `rngscan FILE` and `rngscan < FILE` run
# warm. Prints every round, the medians, and
#   named ratio = cold rngscan FILE   / max(cold cat, warm rngscan FILE)
#   stdin ratio = cold rngscan < FILE / max(cold cat, warm rngscan < FILE)
# which should stay at or below 1.15. Every report must be the same, or the
# script fails.
#
# Usage: bench/cold_cache.sh BINARY [SIZE_MB] [RUNS]
#   SIZE_MB  size of the seeded random file in MiB (default 1024)
#   RUNS     rounds (default 5)
# Environment:
#   SCRATCH  directory for the file (default /tmp/rngscan-bench; the same file
#            as bench/whole_program.sh makes, reused when it has the right size)
#   OPTIONS  options for rngscan, e.g. OPTIONS=-b for bit mode
# Pin it to cores with taskset, e.g. taskset -c 8,9 bench/cold_cache.sh ...
#
# The file is dropped with fsync and posix_fadvise(POSIX_FADV_DONTNEED), which
# needs no privileges; if fincore (util-linux) is installed, every drop is
# checked and retried until the file is out of the cache.
set -euo pipefail
# shellcheck source=seeded_file.sh
source "$(dirname "$0")/seeded_file.sh"
# shellcheck source=page_cache.sh
source "$(dirname "$0")/page_cache.sh"

if [[ $# -lt 1 || $# -gt 3 ]]; then
    echo "usage: $0 BINARY [SIZE_MB] [RUNS]" >&2
    exit 2
fi
binary=$1
size_mb=${2:-1024}
runs=${3:-5}
scratch=${SCRATCH:-/tmp/rngscan-bench}
read -r -a options <<<"${OPTIONS:-}"

if [[ ! -x $binary ]]; then
    echo "not an executable: $binary" >&2
    exit 2
fi
mkdir -p "$scratch"
file=$scratch/random-${size_mb}M.bin
size_bytes=$((size_mb * 1048576))

# Seeded, so every run of the benchmark reads the same bytes.
make_seeded_random_file "$file" "$size_bytes"

report_file=$(mktemp)
trap 'rm -f "$report_file"' EXIT
expected_report=

# Each sets `elapsed` to the nanoseconds taken; no subshell, so that the first
# report is kept. time_cat: `cat FILE >/dev/null`.
time_cat() {
    local start end
    start=$(date +%s%N)
    cat "$file" >/dev/null
    end=$(date +%s%N)
    elapsed=$((end - start))
}

# rngscan with standard input from $1 and the arguments after it; its report
# must be the same as the first one.
time_scan() {
    local input=$1
    shift
    local start end
    start=$(date +%s%N)
    "$binary" "${options[@]}" "$@" <"$input" >"$report_file" || {
        echo "failed: $binary ${options[*]} $*" >&2
        exit 1
    }
    end=$(date +%s%N)
    if [[ -z $expected_report ]]; then
        expected_report=$(cat "$report_file")
    elif [[ $(cat "$report_file") != "$expected_report" ]]; then
        echo "report differs: $binary ${options[*]} $*" >&2
        exit 1
    fi
    elapsed=$((end - start))
}

ms() { echo $(($1 / 1000000)); }

# One untimed run first: a binary that fails stops the script before any timing.
"$binary" "${options[@]}" "$file" >/dev/null

declare -A times
echo "binary: $binary ${options[*]}"
echo "file: $file ($size_mb MiB), $runs rounds, milliseconds"
printf '%-6s %9s %11s %11s %11s %11s\n' round "cold cat" "cold named" "cold stdin" \
    "warm named" "warm stdin"
# The disk behind a virtual machine may serve some cold reads much slower than
# others, in a pattern of its own; each round starts the three cold runs at a
# different one, so such a pattern cannot fall on one of them every time.
for ((round = 1; round <= runs; round++)); do
    for ((slot = 0; slot < 3; slot++)); do
        drop_from_cache "$file" "$size_bytes"
        case $(((round + slot) % 3)) in
            0) time_cat && t_cat=$elapsed ;;
            1) time_scan /dev/null "$file" && t_cold_named=$elapsed ;;
            2) time_scan "$file" && t_cold_stdin=$elapsed ;;
        esac
    done
    # Warm: the last cold run has just read the whole file.
    time_scan /dev/null "$file"
    t_warm_named=$elapsed
    time_scan "$file"
    t_warm_stdin=$elapsed
    times[cold_cat]+="$t_cat "
    times[cold_named]+="$t_cold_named "
    times[cold_stdin]+="$t_cold_stdin "
    times[warm_named]+="$t_warm_named "
    times[warm_stdin]+="$t_warm_stdin "
    printf '%-6s %9s %11s %11s %11s %11s\n' "$round" "$(ms "$t_cat")" "$(ms "$t_cold_named")" \
        "$(ms "$t_cold_stdin")" "$(ms "$t_warm_named")" "$(ms "$t_warm_stdin")"
done

python3 - "$size_bytes" "${times[cold_cat]}" "${times[cold_named]}" "${times[cold_stdin]}" \
    "${times[warm_named]}" "${times[warm_stdin]}" <<'PY'
import statistics, sys
size = int(sys.argv[1])
cat, cold_named, cold_stdin, warm_named, warm_stdin = (
    statistics.median(int(t) for t in arg.split()) for arg in sys.argv[2:7])
def row(name, t):
    print(f"{name:<22} {t / 1e6:9.1f} ms {size / t:6.2f} GB/s")
print("medians")
row("cold cat FILE", cat)
row("cold rngscan FILE", cold_named)
row("cold rngscan < FILE", cold_stdin)
row("warm rngscan FILE", warm_named)
row("warm rngscan < FILE", warm_stdin)
named = cold_named / max(cat, warm_named)
stdin = cold_stdin / max(cat, warm_stdin)
print(f"named ratio {named:.3f} (cold rngscan FILE / max(cold cat, warm rngscan FILE))")
print(f"stdin ratio {stdin:.3f} (cold rngscan < FILE / max(cold cat, warm rngscan < FILE))")
print("limit 1.15:", "met" if max(named, stdin) <= 1.15 else "NOT met")
PY
