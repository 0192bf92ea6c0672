#!/usr/bin/env bash
# Instructions beyond the x86-64 baseline (VEX- and EVEX-encoded vector
# operations, BMI1, POPCNT) may appear only in the vector kernels: functions
# of rngscan::avx2 or rngscan::avx512, or templates instantiated for one of
# their types, which only their units can do; and AVX-512 registers (ZMM, the
# upper sixteen XMM and YMM, the opmasks) only in rngscan::avx512. Those run
# only after the start-up check has found them. Anywhere else they would
# fault on an older processor before or without that check; the usual way in
# is an inline function or template that a vector unit compiled and the
# linker then kept for every caller.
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
        vector_unit = qualified ~ /rngscan::avx2::/ || qualified ~ /rngscan::avx512::/
        if ((m ~ /^v/ || m == "andn" || m == "bextr" || m == "popcnt" || m ~ /^bls/) &&
            !vector_unit) {
            found[function_name] = m
        }
        if ($2 ~ /%zmm|%k[0-7]|%[xy]mm(1[6-9]|2[0-9]|3[01])/ && qualified !~ /rngscan::avx512::/) {
            found[function_name] = $2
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
