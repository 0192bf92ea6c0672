#!/usr/bin/env bash
# Whole-program throughput of rngscan in byte and bit mode over a random, a
# zero and a text file, each as a named file (mapped) and through standard
# input (stream), beside one plain pass over the same file (read_baseline:
# mmap and sum for the named file, read() and sum for standard input). Prints
# the median GB/s of RUNS timed runs after one warm-up run, the ratio to the
# plain pass, and the peak resident set of one run.
#
# Usage: bench/whole_program.sh [RNGSCAN] [READ_BASELINE]
#   RNGSCAN        default build/release/rngscan
#   READ_BASELINE  default build/release/bench/read_baseline
# Environment:
#   SIZE_MB   size of the random and zero files in MiB (default 1024); the text
#             file is a quarter of it
#   RUNS      timed runs per measurement (default 5)
#   SCRATCH   directory for the generated files (default /tmp/rngscan-bench);
#             files of the right size are reused, so later runs skip generation
set -euo pipefail
# shellcheck source=seeded_file.sh
source "$(dirname "$0")/seeded_file.sh"

root=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$root/build/release/rngscan}
baseline=${2:-$root/build/release/bench/read_baseline}
size_mb=${SIZE_MB:-1024}
runs=${RUNS:-5}
scratch=${SCRATCH:-/tmp/rngscan-bench}

for program in "$binary" "$baseline"; do
    if [[ ! -x $program ]]; then
        echo "not an executable: $program (build the release preset first)" >&2
        exit 2
    fi
done
mkdir -p "$scratch"

size_bytes=$((size_mb * 1048576))
text_bytes=$((size_bytes / 4))
random_file=$scratch/random-${size_mb}M.bin
zero_file=$scratch/zeros-${size_mb}M.bin
text_file=$scratch/text-$((size_mb / 4))M.txt

has_size() { [[ -f $1 && $(stat -c %s "$1") -eq $2 ]]; }

# Seeded, so every run of the benchmark scans the same bytes.
make_seeded_random_file "$random_file" "$size_bytes"
if ! has_size "$zero_file" "$size_bytes"; then
    echo "generating $zero_file" >&2
    head -c "$size_bytes" /dev/zero >"$zero_file"
fi
# Lines of words drawn from a small vocabulary: the byte spread of plain text.
if ! has_size "$text_file" "$text_bytes"; then
    echo "generating $text_file" >&2
    python3 - "$text_file" "$text_bytes" <<'EOF'
import random, sys
path, size = sys.argv[1], int(sys.argv[2])
rng = random.Random(1223)
words = ("the of and to in is was that for it with as his on be at by had are but from "
         "or have an they which one you were her all she there would their we him been has "
         "when who will more no if out so said what up its about into than them can only "
         "other new some could time these two may then do first any my now such like our "
         "over man me even most made after also did many before must through back years "
         "where much your way well down should because each just those people Mr how too "
         "little state good very make world still own see men work long get here between "
         "both life being under never day same another know while last might us great old "
         "year off come since against go came right used take three").split()
lines = []
for _ in range(60000):
    line = " ".join(rng.choice(words) for _ in range(rng.randint(4, 14)))
    lines.append(line[0].upper() + line[1:] + rng.choice(".,;:?!") + "\n")
block = "".join(lines).encode()
with open(path, "wb") as out:
    while size > 0:
        n = min(len(block), size)
        out.write(block[:n])
        size -= n
EOF
fi

# Prints the elapsed seconds of each of RUNS runs of "$@" (after one untimed
# warm-up that also fills the page cache); a failing run stops the benchmark.
# The first argument is the file given as standard input.
time_runs() {
    local input=$1
    shift
    "$@" <"$input" >/dev/null || { echo "failed: $*" >&2; exit 1; }
    local i start end
    for ((i = 0; i < runs; i++)); do
        start=$(date +%s%N)
        "$@" <"$input" >/dev/null || { echo "failed: $*" >&2; exit 1; }
        end=$(date +%s%N)
        echo $((end - start))
    done
}

# Median of the nanosecond times on standard input, as GB/s for $1 bytes.
median_gbps() {
    python3 -c '
import statistics, sys
size = int(sys.argv[1])
times = [int(t) for t in sys.stdin.read().split()]
print(f"{size / statistics.median(times):.2f}")' "$1"
}

# Peak resident set in KiB of one run of "$@" with standard input from $1.
peak_rss_kib() {
    local input=$1
    shift
    if [[ -x /usr/bin/time ]]; then
        /usr/bin/time -f %M "$@" <"$input" 2>&1 >/dev/null | tail -n 1
    else
        python3 -c '
import os, resource, subprocess, sys
with open(sys.argv[1], "rb") as stdin:
    child = subprocess.Popen(sys.argv[2:], stdin=stdin, stdout=subprocess.DEVNULL)
    _, _, usage = os.wait4(child.pid, 0)
print(usage.ru_maxrss)' "$input" "$@"
    fi
}

ratio() { python3 -c 'import sys; print(f"{float(sys.argv[1]) / float(sys.argv[2]):.2f}")' "$1" "$2"; }

echo "rngscan: $binary"
echo "sizes: random and zeros ${size_mb} MiB, text $((size_mb / 4)) MiB; median of $runs runs"
printf '%-7s %-5s %-6s %13s %16s %6s %14s\n' file mode input "rngscan GB/s" "plain pass GB/s" ratio "peak RSS KiB"
for kind in random zeros text; do
    case $kind in
        random) file=$random_file ;;
        zeros) file=$zero_file ;;
        text) file=$text_file ;;
    esac
    bytes=$(stat -c %s "$file")
    for input in named stdin; do
        if [[ $input == named ]]; then
            plain=$(time_runs /dev/null "$baseline" mmap "$file" | median_gbps "$bytes")
        else
            plain=$(time_runs "$file" "$baseline" read | median_gbps "$bytes")
        fi
        for mode in byte bit; do
            options=()
            [[ $mode == bit ]] && options=(-b)
            if [[ $input == named ]]; then
                stdin_file=/dev/null
                command=("$binary" "${options[@]}" "$file")
            else
                stdin_file=$file
                command=("$binary" "${options[@]}")
            fi
            speed=$(time_runs "$stdin_file" "${command[@]}" | median_gbps "$bytes")
            rss=$(peak_rss_kib "$stdin_file" "${command[@]}")
            printf '%-7s %-5s %-6s %13s %16s %6s %14s\n' "$kind" "$mode" "$input" "$speed" \
                "$plain" "$(ratio "$speed" "$plain")" "$rss"
        done
    done
done
