#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR, runs the installed program on a
# file, renders the installed manual page without warnings, and checks that the
# Debian package lists both under the architecture of the binary inside.
# Arguments: the build tree, then the emulator command that runs the target's
# programs when the build is cross-compiled.
set -euo pipefail
build_dir=$1
runner=("${@:2}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

DESTDIR="$scratch/root" cmake --install "$build_dir" --prefix /usr >/dev/null
binary="$scratch/root/usr/bin/rngscan"
page="$scratch/root/usr/share/man/man1/rngscan.1"
test -x "$binary"
test -f "$page"

head -c 4096 /dev/zero >"$scratch/zeros.bin"
"${runner[@]}" "$binary" -t "$scratch/zeros.bin" >"$scratch/report.csv"
expected='0,File,Entropy,Chi-square,Mean,Monte-Carlo-Pi,Serial-Correlation
1,4096,0.000000,1044480.000000,0.000000,4.000000,-100000.000000'
if [ "$(cat "$scratch/report.csv")" != "$expected" ]; then
    echo "installed rngscan printed:" >&2
    cat "$scratch/report.csv" >&2
    exit 1
fi

groff -man -Tutf8 -ww "$page" >/dev/null 2>"$scratch/groff.err"
if [ -s "$scratch/groff.err" ]; then
    echo "groff warnings:" >&2
    cat "$scratch/groff.err" >&2
    exit 1
fi
if command -v man >/dev/null; then
    MANWIDTH=80 man -l "$page" 2>"$scratch/man.err" | grep -q "rngscan - report how random"
    if [ -s "$scratch/man.err" ]; then
        cat "$scratch/man.err" >&2
        exit 1
    fi
fi

if command -v dpkg-deb >/dev/null; then
    # The Debian name of the machine the installed binary is for, from the
    # e_machine field of its ELF header (both machines are little-endian).
    elf_machine=$(od -An -tu2 -j18 -N2 --endian=little "$binary" | tr -d ' ')
    case $elf_machine in
        62) architecture=amd64 ;;
        183) architecture=arm64 ;;
        *)
            echo "no Debian architecture known for ELF machine $elf_machine" >&2
            exit 1
            ;;
    esac
    (cd "$build_dir" && cpack -G DEB -B "$scratch/package" >/dev/null)
    deb=$scratch/package/rngscan_0.1.0_$architecture.deb
    if [ ! -f "$deb" ]; then
        echo "no ${deb##*/} for this $architecture binary; cpack made:" >&2
        ls "$scratch/package" >&2
        exit 1
    fi
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$architecture" ]
    listing=$(dpkg-deb -c "$deb")
    grep -q ' ./usr/bin/rngscan$' <<<"$listing"
    grep -q ' ./usr/share/man/man1/rngscan.1' <<<"$listing"
    grep -q ' ./usr/share/rngscan/rngscan-report.schema.json$' <<<"$listing"
    [ "$(dpkg-deb -f "$deb" Depends)" = "libc6" ]
fi
echo "install test passed"
