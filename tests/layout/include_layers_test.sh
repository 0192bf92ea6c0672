#!/usr/bin/env bash
# The layers look only down: nothing below the command line includes it, the
# scan includes no report, the records in core/ include nothing of the
# layers, and the statistics see the scan's records only through core/.
set -euo pipefail
src=$1/src
failed=0

# forbid DIR PATTERN WHY: no file under src/DIR includes a header matching PATTERN.
forbid() {
    local found
    found=$(grep -rnE "#include \"($2)/" "$src/$1" || true)
    if [[ -n $found ]]; then
        echo "src/$1 includes $2 ($3):" >&2
        echo "$found" >&2
        failed=1
    fi
}

for layer in report stats scan input core; do
    forbid "$layer" cli "the command line only wires"
done
forbid scan report "the scan carries counts, never report text"
forbid input "scan|stats|report" "input is read below the scan"
forbid core "input|scan|stats|report" "the shared records stand alone"
forbid stats "scan|input|report" "the statistics read the records of core/ alone"
exit "$failed"
