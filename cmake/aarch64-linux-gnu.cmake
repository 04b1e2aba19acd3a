# Cross-building for 64-bit Arm Linux with Debian's cross compiler (g++-aarch64-linux-gnu), the
# libraries of the arm64 architecture (zlib1g-dev:arm64, libgtest-dev:arm64, in
# /usr/lib/aarch64-linux-gnu) and the C library of the cross toolchain (/usr/aarch64-linux-gnu):
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# Programs built here run under qemu-user, which ctest and the tests that start a built
# program use on their own (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries and packages are looked up among arm64's (lib/aarch64-linux-gnu) and the cross
# toolchain's, never among the build machine's; programs (pkg-config, the emulator) are the build
# machine's.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads only arm64's .pc files: a library installed for the build machine alone (such
# as isa-l) is then not found, and the build takes what arm64 has.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

find_program(CLUSTERSCORE_QEMU_AARCH64 qemu-aarch64)
if(CLUSTERSCORE_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CLUSTERSCORE_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
endif()
