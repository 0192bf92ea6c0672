#!/usr/bin/env bash
# What an option adds to a scan: times `rngscan FILE` and `rngscan OPTION FILE`
# in turn, run by run, on one page-cached seeded random file, in byte and bit
# mode, as a named file, with the scan on one thread (RNGSCAN_THREADS=1) and on
# every processor, so the option's cost shows against the slowest and the
# fastest scan. Prints per mode and thread count the median seconds of each,
# the median and range of the paired ratios (with the option / without; 1.00:
# no cost) and the median of the paired differences (the milliseconds the option
# adds, which a constant cost keeps at every thread count while its ratio
# shrinks with fewer threads). Meant for -e (whose tests of the order of the
# bytes count in the same pass) and for -s, -p and -g.
#
# Usage: bench/option_cost.sh OPTION [RNGSCAN]
#   OPTION   the option word to price, for example -e
#   RNGSCAN  default build/release/rngscan
# Environment:
#   SIZE_MB   size of the random file in MiB (default 1024)
#   RUNS      timed runs of each form per mode and thread count (default 11)
#   THREADS   thread counts (default "1 all"); `all` is the number of processors
#             in the affinity mask (nproc)
#   SCRATCH   directory for the file (default /tmp/rngscan-bench, shared with
#             compare.sh and whole_program.sh); a file of the right size is reused
# Pin it as a whole on a shared machine: taskset -c 3 bench/option_cost.sh -e
# (then `all` is that one processor).
set -euo pipefail
# shellcheck source=seeded_file.sh
source "$(dirname "$0")/seeded_file.sh"

if (($# < 1 || $# > 2)); then
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
fi
option=$1
root=$(cd "$(dirname "$0")/.." && pwd)
binary=${2:-$root/build/release/rngscan}
size_mb=${SIZE_MB:-1024}
runs=${RUNS:-11}
scratch=${SCRATCH:-/tmp/rngscan-bench}
if [[ ! -x $binary ]]; then
    echo "not an executable: $binary (build the release preset first)" >&2
    exit 2
fi
# nproc counts the affinity mask, unless OpenMP's variables say otherwise.
processors=$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)
counts=()
for word in ${THREADS:-1 all}; do
    [[ $word == all ]] && word=$processors
    if ! [[ $word =~ ^[1-9][0-9]*$ ]]; then
        echo "THREADS: '$word' is neither a positive integer nor all" >&2
        exit 2
    fi
    [[ " ${counts[*]} " == *" $word "* ]] || counts+=("$word")
done
if ((${#counts[@]} == 0)); then
    echo "THREADS is empty" >&2
    exit 2
fi
mkdir -p "$scratch"
file=$scratch/random-${size_mb}M.bin
make_seeded_random_file "$file" $((size_mb * 1048576))
cat "$file" >/dev/null

# Microseconds of one run; status 2 (an error) stops the script, the verdict
# statuses of -e (0, 1, 3, 4) do not.
time_run() {
    local start=${EPOCHREALTIME/./} status=0
    "$binary" "$@" "$file" >/dev/null </dev/null || status=$?
    local end=${EPOCHREALTIME/./}
    if ((status == 2 || status > 4)); then
        echo "failed with status $status: RNGSCAN_THREADS=$RNGSCAN_THREADS $binary $*" >&2
        exit 1
    fi
    echo $((end - start))
}

echo "file: $file, page-cached; $runs runs of each form, in turn (the first swapping), per mode and thread count"
echo "ratio: with $option / plain, paired run by run (1.00: no cost); added: with - plain"
printf '%-5s %7s %9s %9s %13s %17s %9s\n' mode threads "plain s" "$option s" "ratio median" \
    "ratio range" "added ms"
for mode in byte bit; do
    modes=()
    [[ $mode == bit ]] && modes=(-b)
    RNGSCAN_THREADS=${counts[0]} time_run "${modes[@]}" >/dev/null  # warm-up
    declare -A plain=() with=()
    # Every thread count once per run, so drift on a shared machine hits each
    # alike; the form that goes first swaps from run to run, as the second run
    # of a pair finds the caches and the processors' clocks warmer.
    for ((i = 0; i < runs; i++)); do
        for threads in "${counts[@]}"; do
            export RNGSCAN_THREADS=$threads
            if ((i % 2 == 0)); then
                plain[$threads]+="$(time_run "${modes[@]}") "
                with[$threads]+="$(time_run "${modes[@]}" "$option") "
            else
                with[$threads]+="$(time_run "${modes[@]}" "$option") "
                plain[$threads]+="$(time_run "${modes[@]}") "
            fi
        done
    done
    unset RNGSCAN_THREADS
    for threads in "${counts[@]}"; do
        python3 - "$mode" "$threads" "${plain[$threads]}" "${with[$threads]}" <<'PY'
import statistics, sys
mode, threads = sys.argv[1], sys.argv[2]
plain = [int(t) / 1e6 for t in sys.argv[3].split()]
with_option = [int(t) / 1e6 for t in sys.argv[4].split()]
ratios = sorted(w / p for p, w in zip(plain, with_option))
added = statistics.median(w - p for p, w in zip(plain, with_option))
print(f"{mode:<5} {threads:>7} {statistics.median(plain):9.3f} {statistics.median(with_option):9.3f} "
      f"{statistics.median(ratios):13.4f} {f'{ratios[0]:.4f}-{ratios[-1]:.4f}':>17} {added * 1e3:9.1f}")
PY
    done
    unset plain with
done
