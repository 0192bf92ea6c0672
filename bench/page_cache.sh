# shellcheck shell=bash
# Sourced by the benchmark scripts that put a file into a given page-cache
# state: how much of it is cached, and dropping it, with no privileges
# (fsync, then posix_fadvise(POSIX_FADV_DONTNEED)). fincore (util-linux)
# tells what is cached; without it nothing is checked.

# Bytes of file $1 in the page cache, or nothing when that cannot be told.
cached_bytes() {
    if command -v fincore >/dev/null; then
        fincore --bytes --noheadings --output RES "$1" | tr -d ' '
    fi
}

# Drops file $1 ($2 bytes) from the page cache, checked and retried while
# fincore says more than 1% stays; exits 1 when it does not go.
drop_from_cache() {
    local cached
    for _ in 1 2 3 4 5; do
        python3 -c '
import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY)
os.fsync(fd)
os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
os.close(fd)' "$1"
        cached=$(cached_bytes "$1")
        # A few pages may come back at once through another reader; 1% is noise.
        if [[ -z $cached ]] || ((cached * 100 <= $2)); then
            return
        fi
        sleep 0.2
    done
    echo "could not drop $1 from the page cache ($cached bytes stay)" >&2
    exit 1
}
