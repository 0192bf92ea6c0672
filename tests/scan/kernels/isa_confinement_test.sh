#!/usr/bin/env bash
# Instructions beyond the x86-64 baseline (VEX-encoded vector operations,
# BMI1, POPCNT) may appear only in the AVX2 kernels: functions of
# rngscan::avx2, or templates instantiated for one of its types, which only the
# AVX2 units can do. Those run only after the start-up check has found them.
# Anywhere else they would fault on an older processor before or without that
# check; the usual way in is an inline function or template that an AVX2 unit
# compiled and the linker then kept for every caller.
set -euo pipefail
binary=$1
objdump -d --no-show-raw-insn -C "$binary" | awk -F'\t' '
    /^[0-9a-f]+ <.*>:$/ {
        function_name = $0
        # The qualified name with its template arguments, up to its
        # parameter list.
        qualified = substr($0, index($0, "<") + 1)
        gsub(/\(anonymous namespace\)/, "anonymous", qualified)
        qualified = substr(qualified, 1, index(qualified "(", "(") - 1)
        next
    }
    NF >= 2 {
        split($2, words, " ")
        m = words[1]
        if ((m ~ /^v/ || m == "andn" || m == "bextr" || m == "popcnt" || m ~ /^bls/) &&
            qualified !~ /rngscan::avx2::/) {
            found[function_name] = m
        }
    }
    END {
        for (f in found) {
            print f " uses " found[f]
            count++
        }
        exit count > 0
    }'
echo "no baseline function uses an instruction beyond the baseline"
