#!/usr/bin/env bash
# Builds GoogleTest for aarch64 from the sources libgtest-dev ships and installs
# it into build/aarch64-gtest, where the aarch64 toolchain file finds it.
# Static libraries, so the tests need nothing beyond the target's C library
# under the emulator.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source_dir=${GTEST_SOURCE_DIR:-/usr/src/googletest}
work=$root/build/aarch64-gtest-build
prefix=$root/build/aarch64-gtest

cmake -S "$source_dir" -B "$work" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$work"
cmake --install "$work" >/dev/null
echo "GoogleTest for aarch64 installed in $prefix"
