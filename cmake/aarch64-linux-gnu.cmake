# Cross-building for 64-bit Arm Linux with Debian's cross compiler (g++-aarch64-linux-gnu), the
# C library of the cross toolchain (/usr/aarch64-linux-gnu) and arm64's zlib and GoogleTest, taken
# from one of two places:
# - a sysroot of arm64's packages unpacked by cmake/aarch64-sysroot.sh, which leaves the machine
#   as it was; then the sysroot and the cross toolchain are the only places libraries, headers
#   and packages are looked up in:
#     cmake/aarch64-sysroot.sh build-aarch64-sysroot
#     cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#         -DCLUSTERSCORE_AARCH64_SYSROOT=build-aarch64-sysroot
# - without CLUSTERSCORE_AARCH64_SYSROOT, the machine's own arm64 packages (after
#   dpkg --add-architecture arm64, zlib1g-dev:arm64 libgtest-dev:arm64, in
#   /usr/lib/aarch64-linux-gnu):
#     cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# Programs built here run under qemu-user, which ctest and the tests that start a built
# program use on their own (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# A relative path given on the command line is taken from the working directory. The compiler
# checks (try_compile) see the same sysroot.
set(CLUSTERSCORE_AARCH64_SYSROOT "" CACHE PATH
    "arm64 packages unpacked by cmake/aarch64-sysroot.sh; empty: the machine's own arm64 packages")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CLUSTERSCORE_AARCH64_SYSROOT)
if(CLUSTERSCORE_AARCH64_SYSROOT)
    if(NOT EXISTS "${CLUSTERSCORE_AARCH64_SYSROOT}/usr/lib/aarch64-linux-gnu")
        message(FATAL_ERROR "CLUSTERSCORE_AARCH64_SYSROOT=${CLUSTERSCORE_AARCH64_SYSROOT} holds "
                            "no arm64 libraries: make it with cmake/aarch64-sysroot.sh")
    endif()
    set(arm64_root "${CLUSTERSCORE_AARCH64_SYSROOT}")
else()
    set(arm64_root /usr)
endif()

# Libraries and packages are looked up among arm64's (lib/aarch64-linux-gnu) and the cross
# toolchain's, never among the build machine's; programs (pkg-config, the emulator) are the build
# machine's. The built programs keep the sysroot's library directory as their run path (CMake's
# build tree default), which is how they find its libz.so.1 under qemu-user.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu ${arm64_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads only arm64's .pc files: a library installed for the build machine alone (such
# as isa-l) is then not found, and the build takes what arm64 has. The paths of a sysroot's .pc
# files (prefix=/usr) are the sysroot's.
if(CLUSTERSCORE_AARCH64_SYSROOT)
    set(ENV{PKG_CONFIG_LIBDIR}
        "${arm64_root}/usr/lib/aarch64-linux-gnu/pkgconfig:${arm64_root}/usr/share/pkgconfig")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "${arm64_root}")
else()
    set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
endif()
set(ENV{PKG_CONFIG_PATH} "")

find_program(CLUSTERSCORE_QEMU_AARCH64 qemu-aarch64)
if(CLUSTERSCORE_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CLUSTERSCORE_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
endif()
