#!/usr/bin/env bash
# The generator zoo: what -e says about every generator GSL has, good and bad.
# Pipes SIZE_MB MiB of each generator's output (gsl_bytes NAME BYTES SEED) into
# `rngscan -e -t`, JOBS at a time, and prints a Markdown table: the generator,
# the bytes it gives a value (the whole bytes of its range; see gsl_bytes.cpp),
# the verdict, and the tests whose result is fail and suspect in its records 7;
# then the verdicts counted. Known weak generators (randu, borosh13, ...) should
# fail; a good one that fails is a false alarm worth a look, or a weak byte
# mapping. The same seed every run, so a table can be compared with an older one.
#
# Usage: bench/zoo/run_zoo.sh [RNGSCAN]
#   RNGSCAN  default build/release/rngscan
# Environment:
#   SIZE_MB     input size per generator in MiB (default 64)
#   JOBS        generators at a time (default 4)
#   MODE        byte (default), or bit to add -b
#   SEED        generator seed (default 12345)
#   GENERATORS  names to run, space-separated (default every one, gsl_bytes --list)
#   GSL_BYTES   default build/release/bench/gsl_bytes, built by the release preset
#               where GSL is installed (libgsl-dev)
# Exits 2 if a run failed (rngscan exit status 2, or gsl_bytes failed); the
# verdicts themselves do not change the status.
set -euo pipefail

usage() {
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
}

root=$(cd "$(dirname "$0")/../.." && pwd)
(($# <= 1)) || usage
binary=${1:-$root/build/release/rngscan}
gsl_bytes=${GSL_BYTES:-$root/build/release/bench/gsl_bytes}
size_mb=${SIZE_MB:-64}
jobs=${JOBS:-4}
mode=${MODE:-byte}
seed=${SEED:-12345}
[[ $size_mb =~ ^[1-9][0-9]*$ && $jobs =~ ^[1-9][0-9]*$ && $seed =~ ^[0-9]+$ ]] || usage
[[ $mode == byte || $mode == bit ]] || usage
if [[ ! -x $binary ]]; then
    echo "not an executable: $binary (build the release preset first)" >&2
    exit 2
fi
if [[ ! -x $gsl_bytes ]]; then
    echo "not an executable: $gsl_bytes (install libgsl-dev, then" \
        "cmake --preset release && cmake --build --preset release --target gsl_bytes)" >&2
    exit 2
fi
read -r -a generators <<<"${GENERATORS:-$("$gsl_bytes" --list | tr '\n' ' ')}"

python3 - "$binary" "$gsl_bytes" "$size_mb" "$jobs" "$mode" "$seed" "${generators[@]}" <<'PY'
import csv
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

binary, gsl_bytes = sys.argv[1], sys.argv[2]
size_mb, jobs, mode, seed = int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], sys.argv[6]
generators = sys.argv[7:]
VERDICTS = {0: "PASS", 1: "FAIL", 3: "SUSPECT", 4: "TOO LITTLE DATA"}
options = ["-e", "-t"] + (["-b"] if mode == "bit" else [])


def width(name):
    out = subprocess.run([gsl_bytes, "--width", name], capture_output=True, text=True)
    return out.stdout.split()[1] if out.returncode == 0 else "?"


def run(name):
    source = subprocess.Popen([gsl_bytes, name, str(size_mb << 20), seed],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    scan = subprocess.run([binary, *options], stdin=source.stdout,
                          capture_output=True, text=True)
    source.stdout.close()
    source_error = source.stderr.read().decode().strip()
    source_status = source.wait()
    failing, suspect, verdict_record = [], [], None
    for record in csv.reader(scan.stdout.splitlines()):
        if record and record[0] == "7" and len(record) >= 8:
            if record[7] == "fail":
                failing.append(record[1])
            elif record[7] == "suspect":
                suspect.append(record[1])
        elif record and record[0] == "8" and len(record) >= 2:
            verdict_record = record[1]
    verdict = VERDICTS.get(scan.returncode)
    problem = None
    if source_status != 0:
        problem = f"gsl_bytes exit status {source_status}: {source_error}"
    elif verdict is None:
        problem = f"rngscan exit status {scan.returncode}: {scan.stderr.strip()}"
    elif verdict_record != verdict:
        # The status and record 8 are two ways of saying one verdict.
        problem = f"record 8 says {verdict_record}, exit status says {verdict}"
    return name, width(name), verdict, failing, suspect, problem


print(f"{len(generators)} GSL generators, {size_mb} MiB each, seed {seed}, "
      f"`rngscan {' '.join(options)}` ({binary})\n")
print("| generator | bytes/value | verdict | failing tests | suspect tests |")
print("| --- | --- | --- | --- | --- |")
counts = {name: 0 for name in ("FAIL", "SUSPECT", "PASS", "TOO LITTLE DATA", "error")}
problems = []
with ThreadPoolExecutor(jobs) as pool:
    for name, per_value, verdict, failing, suspect, problem in pool.map(run, generators):
        if problem:
            problems.append(f"{name}: {problem}")
            verdict = "error"
        counts[verdict] += 1
        print(f"| {name} | {per_value} | {verdict} | {' '.join(failing) or '-'} "
              f"| {' '.join(suspect) or '-'} |", flush=True)
print()
print(", ".join(f"{name} {n}" for name, n in counts.items()
                if n or name in ("FAIL", "SUSPECT", "PASS")))
for problem in problems:
    print(problem, file=sys.stderr)
sys.exit(2 if problems else 0)
PY
