#!/usr/bin/env bash
# rngscan on an emulated processor without AVX2 (qemu's Nehalem model, which
# faults on AVX2 instructions): the portable kernels are chosen there, and
# every report is the same bytes as on this machine.
set -euo pipefail
emulator=$1
program=$2
tests=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
older=("$emulator" -cpu Nehalem)

"${older[@]}" "$tests" --gtest_filter='KernelSets.*' --gtest_brief=1 >"$scratch/sets.log" 2>&1 || {
    cat "$scratch/sets.log" >&2
    exit 1
}

head -c 1000003 /dev/urandom >"$scratch/random.bin"
printf 'abc' >"$scratch/short.bin"
: >"$scratch/empty.bin"
for input in random.bin short.bin empty.bin; do
    for options in "" -b -c -t -bct; do
        # shellcheck disable=SC2086 # the options are one word or none
        "$program" $options "$scratch/$input" >"$scratch/here.out"
        # shellcheck disable=SC2086
        "${older[@]}" "$program" $options "$scratch/$input" >"$scratch/older.out"
        # shellcheck disable=SC2086
        "${older[@]}" "$program" $options <"$scratch/$input" >"$scratch/older-stdin.out"
        for run in older older-stdin; do
            if ! cmp -s "$scratch/here.out" "$scratch/$run.out"; then
                kept=${TMPDIR:-/tmp}/rngscan-older-processor-$input
                cp "$scratch/$input" "$kept"
                echo "rngscan $options $kept: the $run run printed something else:" >&2
                diff "$scratch/here.out" "$scratch/$run.out" >&2 || true
                exit 1
            fi
        done
    done
done
echo "same reports without AVX2"
