#!/usr/bin/env bash
# What an option adds to a scan: times `rngscan FILE` and `rngscan OPTION FILE`
# in turn, run by run, on one page-cached seeded random file, in byte and bit
# mode, as a named file. Prints per mode the median seconds of each and the
# median and range of the paired ratios (with the option / without; 1.00:
# no cost). Meant for options that only read the totals, such as -e.
#
# Usage: bench/option_cost.sh OPTION [RNGSCAN]
#   OPTION   the option word to price, for example -e
#   RNGSCAN  default build/release/rngscan
# Environment:
#   SIZE_MB   size of the random file in MiB (default 1024)
#   RUNS      timed runs of each form per mode (default 11)
#   SCRATCH   directory for the file (default /tmp/rngscan-bench, shared with
#             compare.sh and whole_program.sh); a file of the right size is reused
# Pin it as a whole on a shared machine: taskset -c 3 bench/option_cost.sh -e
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
mkdir -p "$scratch"
file=$scratch/random-${size_mb}M.bin
make_seeded_random_file "$file" $((size_mb * 1048576))
cat "$file" >/dev/null

# Seconds of one run; status 2 (an error) stops the script, the verdict
# statuses of -e (0, 1, 3, 4) do not.
time_run() {
    local start=$EPOCHREALTIME status=0
    "$binary" "$@" "$file" >/dev/null </dev/null || status=$?
    local end=$EPOCHREALTIME
    if ((status == 2 || status > 4)); then
        echo "failed with status $status: $binary $*" >&2
        exit 1
    fi
    python3 -c "print(f'{$end - $start:.6f}')"
}

for mode in byte bit; do
    modes=()
    [[ $mode == bit ]] && modes=(-b)
    time_run "${modes[@]}" >/dev/null  # warm-up
    plain=()
    with=()
    for ((i = 0; i < runs; i++)); do
        plain+=("$(time_run "${modes[@]}")")
        with+=("$(time_run "${modes[@]}" "$option")")
    done
    python3 - "$mode" "$option" "${plain[*]}" "${with[*]}" <<'PY'
import statistics, sys
mode, option = sys.argv[1], sys.argv[2]
plain = [float(t) for t in sys.argv[3].split()]
with_option = [float(t) for t in sys.argv[4].split()]
ratios = sorted(w / p for p, w in zip(plain, with_option))
print(f"{mode} mode: plain {statistics.median(plain):.3f} s, {option} {statistics.median(with_option):.3f} s, "
      f"paired ratio median {statistics.median(ratios):.4f} (range {ratios[0]:.4f}-{ratios[-1]:.4f}), "
      f"{len(ratios)} pairs")
PY
done
