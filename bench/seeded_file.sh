# shellcheck shell=bash
# Sourced by the benchmark scripts: the seeded random file they all time, so
# that every script and every run reads the same bytes.

# Writes $2 seeded random bytes to $1 unless a file of that size is there.
make_seeded_random_file() {
    if [[ -f $1 && $(stat -c %s "$1") -eq $2 ]]; then
        return
    fi
    echo "generating $1" >&2
    python3 - "$1" "$2" <<'PY'
import random, sys
path, size = sys.argv[1], int(sys.argv[2])
rng = random.Random(20261223)
piece = 16 << 20
with open(path, "wb") as out:
    while size > 0:
        n = min(piece, size)
        out.write(rng.randbytes(n))
        size -= n
PY
}

# The page-cached seeded file of $1 MiB in directory $2: sets size_bytes and
# file. It is read once, so that every timed run finds it whole in the cache.
cached_seeded_file() {
    mkdir -p "$2"
    size_bytes=$(($1 * 1048576))
    file=$2/random-${1}M.bin
    make_seeded_random_file "$file" "$size_bytes"
    cat "$file" >/dev/null
}
