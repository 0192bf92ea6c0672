#!/usr/bin/env bash
# Configures the source afresh, builds the rngscan target alone (as the README's
# quick start does), installs into a scratch DESTDIR and, where the Debian tools
# are, builds the package: everything the install rules name must have been
# built with it. The build is an unoptimized portable one without tests or
# benchmarks, to keep it cheap; what it checks is the build graph, not the code.
# Arguments: the source tree, the CMake generator, the C++ compiler, and the
# toolchain file of a cross build (the package's architecture and libraries
# are the target's).
set -euo pipefail
source_dir=$1
generator=$2
compiler=$3
toolchain=${4:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "$@" >&2
    exit 1
}

cmake -S "$source_dir" -B "$scratch/build" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" \
    ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} \
    -DCMAKE_BUILD_TYPE= -DRNGSCAN_PORTABLE_ONLY=ON -DRNGSCAN_BUILD_TESTS=OFF \
    -DRNGSCAN_BUILD_BENCHMARKS=OFF >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log" >&2; fail "configuring a fresh build tree failed"; }
cmake --build "$scratch/build" --target rngscan --parallel 4 >"$scratch/build.log" 2>&1 ||
    { cat "$scratch/build.log" >&2; fail "building the rngscan target failed"; }
DESTDIR="$scratch/root" cmake --install "$scratch/build" --prefix /usr >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; fail "installing after building only the rngscan target failed"; }

root=$scratch/root/usr
test -x "$root/bin/rngscan" || fail "no executable $root/bin/rngscan"
for file in share/man/man1/rngscan.1.gz share/doc/rngscan/changelog.gz; do
    gzip -t "$root/$file" 2>/dev/null || fail "$file is missing or not gzip"
done
for file in share/doc/rngscan/copyright share/rngscan/rngscan-report.schema.json; do
    test -s "$root/$file" || fail "$file is missing or empty"
done
# The quick start's packaging command, where the Debian tools are installed.
if command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
    (cd "$scratch/build" && cpack -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1) ||
        { cat "$scratch/cpack.log" >&2; fail "packaging after building only the rngscan target failed"; }
    compgen -G "$scratch/package/rngscan_*.deb" >/dev/null || fail "cpack made no rngscan package"
fi
echo "the rngscan target alone builds everything installing and packaging need"
