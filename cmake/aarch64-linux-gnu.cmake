# Cross-building for 64-bit Arm Linux with Debian's cross compilers
# (g++-aarch64-linux-gnu); the results run here under qemu-user (qemu-aarch64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(AARCH64_SYSROOT /usr/aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries and packages come only from the target's roots: the cross C
# library, and the GoogleTest built for aarch64 under the build tree
# (cmake/aarch64-gtest.sh installs it there; -DAARCH64_GTEST_PREFIX=... names
# another place). Never the host's x86-64 ones.
if(NOT AARCH64_GTEST_PREFIX)
    set(AARCH64_GTEST_PREFIX ${CMAKE_CURRENT_LIST_DIR}/../build/aarch64-gtest)
    cmake_path(NORMAL_PATH AARCH64_GTEST_PREFIX)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES AARCH64_GTEST_PREFIX)
set(CMAKE_FIND_ROOT_PATH ${AARCH64_SYSROOT} ${AARCH64_GTEST_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and test discovery run the target's programs through the emulator;
# -L gives it the target's dynamic loader and C library.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${AARCH64_SYSROOT})
