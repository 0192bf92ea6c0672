#!/usr/bin/env bash
# False alarms of -e, measured: runs `rngscan -e` on COUNT seeded random inputs
# of SIZE_MB MiB each (Python's Mersenne Twister, seeds SEED .. SEED + COUNT - 1),
# through standard input, in byte mode and in bit mode, and counts the
# verdicts by exit status. The verdict's levels split a rate of 1e-3 (SUSPECT)
# and 1e-6 (FAIL) per run over the tests, so COUNT random inputs should give
# about COUNT / 1000 SUSPECT and almost never a FAIL; the seeds of every alarm
# are listed so that a run can be repeated.
#
# The verdict's false-alarm checks are two runs of this, each in both modes:
# `COUNT=2000` at 1 MiB (the defaults), and `COUNT=200 SIZE_MB=64`, where a
# test that drifts with the size of its input shows it (12.5 GiB a mode).
#
# Usage: bench/false_alarms.sh [RNGSCAN]
#   RNGSCAN  default build/release/rngscan
# Environment:
#   COUNT    inputs per mode (default 2000)
#   SIZE_MB  size of each input in MiB (default 1)
#   SEED     first seed (default 1)
#   JOBS     runs at a time (default 4)
#   MODES    "byte bit" (default), or one of them
set -euo pipefail

if (($# > 1)) || [[ ! ${COUNT:-2000} =~ ^[1-9][0-9]*$ || ! ${SIZE_MB:-1} =~ ^[1-9][0-9]*$ ]]; then
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$root/build/release/rngscan}
if [[ ! -x $binary ]]; then
    echo "not an executable: $binary (build the release preset first)" >&2
    exit 2
fi

# shellcheck disable=SC2086 # MODES is split into its words
python3 - "$binary" "${COUNT:-2000}" "${SEED:-1}" "${JOBS:-4}" "${SIZE_MB:-1}" ${MODES:-byte bit} <<'PY'
import random
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

binary, count, first_seed, jobs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
size_mb = int(sys.argv[5])
modes = sys.argv[6:]
SIZE = size_mb << 20
VERDICTS = {0: "PASS", 1: "FAIL", 3: "SUSPECT", 4: "TOO LITTLE DATA"}

def run(mode, seed):
    data = random.Random(seed).randbytes(SIZE)
    options = ["-e", "-b"] if mode == "bit" else ["-e"]
    status = subprocess.run([binary, *options], input=data, stdout=subprocess.DEVNULL).returncode
    return seed, status

failed = False
for mode in modes:
    tally = {name: [] for name in VERDICTS.values()}
    with ThreadPoolExecutor(jobs) as pool:
        for seed, status in pool.map(lambda s: run(mode, s), range(first_seed, first_seed + count)):
            if status not in VERDICTS:
                print(f"seed {seed}: exit status {status}", file=sys.stderr)
                failed = True
                continue
            tally[VERDICTS[status]].append(seed)
    print(f"{mode} mode, {count} random inputs of {size_mb} MiB (seeds {first_seed}..{first_seed + count - 1}):")
    for name, seeds in tally.items():
        listed = f"  seeds {' '.join(map(str, seeds))}" if seeds and name != "PASS" else ""
        print(f"  {name:<16} {len(seeds):5d}{listed}")
sys.exit(2 if failed else 0)
PY
