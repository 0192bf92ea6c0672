#!/usr/bin/env bash
# A named file against the same file redirected, in the page-cache state a
# file is left in by how it got there: before every timed run the file is
# written anew, so that it sits in the page cache as a program's output does
# (written: never read back), or written, dropped from the page cache and read
# back with cat, through the kernel's read-ahead (readback). Then
# `rngscan FILE` and `rngscan < FILE` are timed in turn, each on a file of its
# own writing, in byte and bit mode. Mapping a file costs more the smaller the
# folios that hold its cached pages: a written file's are as large as the
# writes that made them (within what the file system allows), a read-back
# file's as large as the read-ahead makes them. fincore (util-linux) checks
# that the whole file is cached before each run.
# Prints per state and mode the median seconds and GB/s (10^9 bytes/s) of each
# input and the median and range of the paired ratios stdin time / named time
# (at least 1: the named file is no slower). Every report of a mode must be
# the same.
#
# Usage: bench/fresh_file.sh PROGRAM
# Environment:
#   SIZE_MB   size of the random file in MiB (default 1024)
#   RUNS      timed runs of each input per state and mode (default 5)
#   MODES     modes to run, of "byte bit" (default both)
#   STATES    page-cache states, of "written readback" (default both)
#   WRITER    what writes the file: dd (default: write() calls of WRITE_SIZE
#             bytes from the cached seeded file), cp (cp --reflink=never: the
#             kernel copies it) or generate (the seed generator itself, python,
#             16 MiB writes, as compare.sh's file is made; slower)
#   WRITE_SIZE
#             dd's block, as dd takes it (default 4K, as a program writing
#             through stdio does: the smallest folios)
#   SCRATCH   directory for the files (default /tmp/rngscan-bench): the seeded
#             file, the same as compare.sh's and reused, and a fresh copy of it,
#             deleted at the end
# A written file's pages stay dirty, as a program leaves them, unless the
# kernel writes them back first (vm.dirty_background_ratio); the read-back one
# is written to the disk before it is dropped.
# Pin it as a whole, e.g. taskset -c 10,11 bench/fresh_file.sh build/release/rngscan
# Exits 1 when a run fails or the file is not cached, and 3 when the reports
# differ (after the table).
set -euo pipefail
# shellcheck source=seeded_file.sh
source "$(dirname "$0")/seeded_file.sh"
# shellcheck source=timing.sh
source "$(dirname "$0")/timing.sh"
# shellcheck source=page_cache.sh
source "$(dirname "$0")/page_cache.sh"

if (($# != 1)); then
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
fi
program=$1
size_mb=${SIZE_MB:-1024}
runs=${RUNS:-5}
modes=${MODES:-byte bit}
states=${STATES:-written readback}
writer=${WRITER:-dd}
write_size=${WRITE_SIZE:-4K}
scratch=${SCRATCH:-/tmp/rngscan-bench}

require_executables "$program"
require_size_and_runs "$size_mb" "$runs"
check_words MODES "$modes" "byte bit"
check_words STATES "$states" "written readback"
check_words WRITER "$writer" "dd cp generate"
if ! [[ $write_size =~ ^[1-9][0-9]*[KM]?$ ]]; then
    echo "WRITE_SIZE must be a positive integer, with K or M or neither" >&2
    exit 2
fi
mkdir -p "$scratch"

size_bytes=$((size_mb * 1048576))
source_file=$scratch/random-${size_mb}M.bin
# Named for this run of the script, which deletes it at the end.
file=$scratch/fresh-${size_mb}M-$$.bin
make_seeded_random_file "$source_file" "$size_bytes"
# Cached, so that writing the copy reads no disk.
cat "$source_file" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work" "$file"' EXIT

if command -v fincore >/dev/null; then
    cache_check="fincore: the whole file cached before every run"
else
    cache_check="fincore not found: the page cache is not checked"
fi

# Writes the file anew, as $writer does, and puts it in state $1; tried again
# when fincore finds pages missing (another process may take some back).
prepare_file() {
    local cached
    for _ in 1 2 3; do
        rm -f "$file"
        case $writer in
            dd) dd if="$source_file" of="$file" bs="$write_size" status=none ;;
            cp) cp --reflink=never "$source_file" "$file" ;;
            generate) make_seeded_random_file "$file" "$size_bytes" 2>/dev/null ;;
        esac
        if [[ $1 == readback ]]; then
            drop_from_cache "$file" "$size_bytes"
            cat "$file" >/dev/null
        fi
        cached=$(cached_bytes "$file")
        if [[ -z $cached ]] || ((cached == size_bytes)); then
            return
        fi
    done
    echo "$file: $cached of $size_bytes bytes in the page cache after it was ${1/back/ back}" >&2
    exit 1
}

echo "program: $program"
writer_label=$writer
[[ $writer == dd ]] && writer_label="dd bs=$write_size"
echo "file: $file ($size_bytes bytes, seeded), written by $writer_label before every run; $runs runs of each input"
echo "$cache_check"
echo "GB/s = 10^9 bytes/s; ratio = stdin time / named time per pair of runs (at least 1: named is no slower)"
printf '%-8s %-5s %8s %10s %8s %10s %7s %11s\n' state mode "named s" "named GB/s" "stdin s" \
    "stdin GB/s" ratio "ratio range"
for state in $states; do
    for mode in $modes; do
        options=()
        [[ $mode == bit ]] && options=(-b)
        named_times=()
        stdin_times=()
        ratios=()
        for ((i = 0; i < runs; i++)); do
            # Each pair starts with the other input than the pair before.
            order=(named stdin)
            ((i % 2)) && order=(stdin named)
            for input in "${order[@]}"; do
                prepare_file "$state"
                time_on "$input" "$file" "$work/out" "$program" "${options[@]}"
                check_report "$mode" "$work/out" "$state, $input"
                if [[ $input == named ]]; then
                    named_us=$elapsed_us
                else
                    stdin_us=$elapsed_us
                fi
            done
            named_times+=("$named_us")
            stdin_times+=("$stdin_us")
            ratios+=("$(ratio_e4 "$stdin_us" "$named_us")")
        done
        named_median=$(median "${named_times[@]}")
        stdin_median=$(median "${stdin_times[@]}")
        printf '%-8s %-5s %8s %10s %8s %10s %7s %11s\n' "$state" "$mode" \
            "$(seconds "$named_median")" "$(gb_per_s "$named_median" "$size_bytes")" \
            "$(seconds "$stdin_median")" "$(gb_per_s "$stdin_median" "$size_bytes")" \
            "$(ratio_median "${ratios[@]}")" "$(ratio_range "${ratios[@]}")"
    done
done

reports_summary "$runs" || exit 3
echo "reports: identical, every run in each state and mode"
