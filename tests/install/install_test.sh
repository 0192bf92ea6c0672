#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR, runs the installed program on a
# file, renders the installed manual page without warnings, then builds the
# Debian package and checks what it holds: the architecture of the binary
# inside, a C library dependency that covers the binary's symbol versions,
# the stripped program, the gzipped page, the copyright and changelog, the
# file modes, lintian's judgement where lintian is installed (an error or a
# warning fails the test), that the unpacked program prints the README's
# example report, and, for a native build, that dpkg installs and removes it.
# Arguments: the build tree, the project version, then the emulator command
# that runs the target's programs when the build is cross-compiled.
set -euo pipefail
build_dir=$1
version=$2
runner=("${@:3}")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "$@" >&2
    exit 1
}

DESTDIR="$scratch/root" cmake --install "$build_dir" --prefix /usr >/dev/null
binary="$scratch/root/usr/bin/rngscan"
page="$scratch/root/usr/share/man/man1/rngscan.1.gz"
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
[ "$("${runner[@]}" "$binary" --version)" = "rngscan $version" ] ||
    fail "installed rngscan --version does not print rngscan $version"

# The page's header carries the same version as the program.
# sed reads the whole page: head would quit after its first line and leave gzip
# writing into a closed pipe, which fails the pipeline by SIGPIPE.
header=$(gzip -dc "$page" | sed -n 1p)
[[ $header == *"\"rngscan $version\""* ]] || fail "manual page header without the version: $header"
# ... and the date of that release in CHANGELOG.md.
release_date=$(sed -nE "s/^## \[${version//./\\.}\] - ([0-9]{4}-[0-9]{2}-[0-9]{2})\$/\1/p" \
    "$source_dir/CHANGELOG.md")
[ -n "$release_date" ] || fail "CHANGELOG.md has no dated entry for $version"
[[ $header == *"\"$release_date\""* ]] || fail "manual page not dated $release_date: $header"
gzip -dc "$page" | groff -man -Tutf8 -ww >/dev/null 2>"$scratch/groff.err"
if [ -s "$scratch/groff.err" ]; then
    echo "groff warnings:" >&2
    cat "$scratch/groff.err" >&2
    exit 1
fi
if command -v man >/dev/null; then
    # grep reads to the end: quitting at the first match would leave man writing into a
    # closed pipe, and the pipeline would fail by SIGPIPE.
    MANWIDTH=80 man -l "$page" 2>"$scratch/man.err" | grep "rngscan - report how random" >/dev/null
    if [ -s "$scratch/man.err" ]; then
        cat "$scratch/man.err" >&2
        exit 1
    fi
fi

if ! command -v dpkg-deb >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
    echo "install test passed (dpkg-deb or dpkg-shlibdeps (dpkg-dev) not installed: no package built)"
    exit 0
fi
# The Debian name of the machine the installed binary is for, from the
# e_machine field of its ELF header (both machines are little-endian).
elf_machine=$(od -An -tu2 -j18 -N2 --endian=little "$binary" | tr -d ' ')
case $elf_machine in
    62) architecture=amd64 ;;
    183) architecture=arm64 ;;
    *) fail "no Debian architecture known for ELF machine $elf_machine" ;;
esac
# Under a tight umask, so that a directory mode taken from it shows.
(cd "$build_dir" && umask 077 && cpack -G DEB -B "$scratch/package" >/dev/null)
deb=$scratch/package/rngscan_${version}_$architecture.deb
if [ ! -f "$deb" ]; then
    echo "no ${deb##*/} for this $architecture binary; cpack made:" >&2
    ls "$scratch/package" >&2
    exit 1
fi
[ "$(dpkg-deb -f "$deb" Architecture)" = "$architecture" ]
[ "$(dpkg-deb -f "$deb" Section)" = utils ]

listing=$(dpkg-deb -c "$deb")
for path in ./usr/bin/rngscan ./usr/share/man/man1/rngscan.1.gz \
    ./usr/share/doc/rngscan/copyright ./usr/share/doc/rngscan/changelog.gz \
    ./usr/share/rngscan/rngscan-report.schema.json \
    ./usr/share/rngscan/rngscan-state.schema.json; do
    grep -q " $path\$" <<<"$listing" || fail "the package lacks $path"
done
# Everything belongs to root; directories and the program are 0755, files 0644.
bad_modes=$(awk '$2 != "root/root" ||
                 ($1 ~ /^d/ && $1 != "drwxr-xr-x") ||
                 ($1 ~ /^-/ && $NF == "./usr/bin/rngscan" && $1 != "-rwxr-xr-x") ||
                 ($1 ~ /^-/ && $NF != "./usr/bin/rngscan" && $1 != "-rw-r--r--")' <<<"$listing")
[ -z "$bad_modes" ] || fail "wrong owner or mode in the package:"$'\n'"$bad_modes"

# A versioned libc6 among the Depends, as dpkg-shlibdeps works it out (a
# cross build's C library names the architecture; a sanitizer build also
# needs the sanitizers' runtimes).
depends=$(dpkg-deb -I "$deb" | sed -n 's/^ Depends: //p')
libc_version=$(tr ',' '\n' <<<"$depends" |
    sed -nE "s/^ *libc6(:$architecture)? \(>= ([0-9][0-9.]*)\)\$/\2/p")
[ -n "$libc_version" ] || fail "Depends is \"$depends\", without a versioned libc6"

dpkg-deb -x "$deb" "$scratch/unpacked"
# md5sums names every file with its sum.
dpkg-deb -e "$deb" "$scratch/control"
(cd "$scratch/unpacked" && md5sum --check --quiet "$scratch/control/md5sums") ||
    fail "the package's md5sums do not match its files"
[ "$(wc -l <"$scratch/control/md5sums")" -eq "$(grep -c '^-' <<<"$listing")" ] ||
    fail "md5sums does not name every file of the package"
packaged="$scratch/unpacked/usr/bin/rngscan"
if command -v readelf >/dev/null; then
    needed=$(readelf -W --version-info "$packaged" | grep -o 'GLIBC_[0-9][0-9.]*' |
        sed 's/GLIBC_//' | sort -V | tail -n 1)
    dpkg --compare-versions "$libc_version" ge "$needed" ||
        fail "Depends asks libc6 >= $libc_version; the program needs GLIBC_$needed"
    if readelf -W -S "$packaged" | grep ' \.symtab ' >/dev/null; then
        fail "the packaged program is not stripped"
    fi
fi
[ "$(gzip -dc "$scratch/unpacked/usr/share/doc/rngscan/changelog.gz" | sed -n 1p)" = \
    "rngscan ($version) unstable; urgency=medium" ] ||
    fail "changelog.gz does not begin with the entry for $version"
# The copyright's licence text is the one in LICENSE.
licence_text=$(awk '/^License:/ { text = ""; inside = 1; next }
                    /^[^ ]/ || /^$/ { inside = 0 }
                    inside { line = substr($0, 2); text = text (line == "." ? "" : line) "\n" }
                    END { printf "%s", text }' "$scratch/unpacked/usr/share/doc/rngscan/copyright")
[ "$licence_text" = "$(sed -n '/^Permission/,$p' "$source_dir/LICENSE")" ] ||
    fail "the licence in the package's copyright differs from LICENSE"

# The README's main example, on random.bin made by the script the README names.
python3 "$source_dir/tools/make-random-bin.py" "$scratch/random.bin"
readme_report=$(awk '/^```console$/ { inside = 1; next }
                     inside && $0 == "$ rngscan random.bin" { taking = 1; next }
                     /^```$/ { if (taking) exit; inside = 0 }
                     taking' "$source_dir/README.md")
[ -n "$readme_report" ] || fail "no \"\$ rngscan random.bin\" example in the README"
(cd "$scratch" && "${runner[@]}" "$packaged" random.bin >"$scratch/readme.out")
if [ "$(cat "$scratch/readme.out")" != "$readme_report" ]; then
    echo "the packaged rngscan printed, on random.bin:" >&2
    cat "$scratch/readme.out" >&2
    exit 1
fi

if command -v lintian >/dev/null; then
    # Its findings are shown in the test's output; an error or a warning fails
    # the test. (The note lintian gives when run as root says nothing of the
    # package.)
    lintian_status=0
    lintian --fail-on error,warning --display-info "$deb" >"$scratch/lintian.out" 2>&1 ||
        lintian_status=$?
    grep -v '^running with root privileges' "$scratch/lintian.out" || true
    [ "$lintian_status" -eq 0 ] ||
        fail "lintian: errors or warnings in ${deb##*/} (status $lintian_status)"
else
    echo "lintian not installed: the package is not checked with it"
fi

# dpkg installs and removes the package, in a root of its own with an empty
# package database (so libc6 is missing there: --force-depends), and the
# installed program and page answer in between. A user's PATH often lacks the
# sbin directories, where dpkg looks for ldconfig; this package runs no
# maintainer scripts, so --force-bad-path.
if [ ${#runner[@]} -eq 0 ]; then
    dpkg_root=$scratch/dpkg-root
    mkdir -p "$dpkg_root/var/lib/dpkg/info" "$dpkg_root/var/lib/dpkg/updates"
    : >"$dpkg_root/var/lib/dpkg/status"
    dpkg_flags=(--root="$dpkg_root" --force-not-root --force-script-chrootless --force-bad-path)
    dpkg "${dpkg_flags[@]}" --force-depends -i "$deb" >"$scratch/dpkg.out" 2>&1 ||
        { cat "$scratch/dpkg.out" >&2; fail "dpkg -i ${deb##*/} failed"; }
    [ "$("$dpkg_root/usr/bin/rngscan" --version)" = "rngscan $version" ] ||
        fail "the rngscan dpkg installed does not print rngscan $version"
    if command -v man >/dev/null; then
        MANPATH=$dpkg_root/usr/share/man MANWIDTH=80 man rngscan 2>"$scratch/man.err" |
            grep "rngscan - report how random" >/dev/null ||
            { cat "$scratch/man.err" >&2; fail "man rngscan does not show the installed page"; }
    fi
    dpkg "${dpkg_flags[@]}" -r rngscan >"$scratch/dpkg.out" 2>&1 ||
        { cat "$scratch/dpkg.out" >&2; fail "dpkg -r rngscan failed"; }
    left=$(find "$dpkg_root" -path "$dpkg_root/var/lib/dpkg" -prune -o -type f -print)
    [ -z "$left" ] || fail "dpkg -r rngscan left files behind:"$'\n'"$left"
fi
echo "install test passed"
