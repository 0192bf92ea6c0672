#!/usr/bin/env bash
# rngscan on emulated processors without AVX-512: qemu's Nehalem model, which
# faults on AVX instructions, gets the portable kernels, and its Haswell
# model, which runs AVX2 but faults on AVX-512, gets $4 (the AVX2 kernels
# where the build has them); on both every report is the same bytes as on
# this machine.
set -euo pipefail
# The processor's own choice is under test, whatever the suite forces.
unset RNGSCAN_KERNELS
emulator=$1
program=$2
tests=$3
avx2_processor_kernels=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

head -c 1000003 /dev/urandom >"$scratch/random.bin"
printf 'abc' >"$scratch/short.bin"
: >"$scratch/empty.bin"

for model in Nehalem:portable "Haswell:$avx2_processor_kernels"; do
    cpu=${model%%:*}
    expected=${model#*:}
    older=("$emulator" -cpu "$cpu")
    # qemu warns on standard error of features its Haswell model lacks.
    RNGSCAN_EXPECTED_KERNELS=$expected "${older[@]}" "$tests" --gtest_filter='KernelSets.*' \
        --gtest_brief=1 >"$scratch/sets.log" 2>&1 || {
        echo "qemu -cpu $cpu: the kernel set tests failed:" >&2
        cat "$scratch/sets.log" >&2
        exit 1
    }
    for input in random.bin short.bin empty.bin; do
        for options in "" -b -c -t -bct -e; do
            # shellcheck disable=SC2086 # the options are one word or none
            "$program" $options "$scratch/$input" >"$scratch/here.out" 2>/dev/null || true
            # shellcheck disable=SC2086
            "${older[@]}" "$program" $options "$scratch/$input" >"$scratch/older.out" \
                2>/dev/null || true
            # shellcheck disable=SC2086
            "${older[@]}" "$program" $options <"$scratch/$input" >"$scratch/older-stdin.out" \
                2>/dev/null || true
            for run in older older-stdin; do
                if ! cmp -s "$scratch/here.out" "$scratch/$run.out"; then
                    kept=${TMPDIR:-/tmp}/rngscan-older-processor-$input
                    cp "$scratch/$input" "$kept"
                    echo "qemu -cpu $cpu, rngscan $options $kept: the $run run printed" \
                         "something else:" >&2
                    diff "$scratch/here.out" "$scratch/$run.out" >&2 || true
                    exit 1
                fi
            done
        done
    done
    echo "same reports on $cpu, with the $expected kernels"
done
