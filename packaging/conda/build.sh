#!/bin/bash
# Builds the three programs and installs them, with their manual pages, into $PREFIX, as
# conda-build runs it: in the source folder (SRC_DIR), with the compiler's variables that conda
# sets. CMake takes the compiler from CXX and its flags from CXXFLAGS and LDFLAGS; CMAKE_ARGS,
# where conda gives it, brings the rest of its toolchain (find paths inside $PREFIX, the cross
# builds of linux-aarch64 and osx-arm64). isa-l is required: without it the build would fall
# back to zlib unnoticed.
set -euxo pipefail

# CMAKE_ARGS is a list of arguments: split on purpose.
# shellcheck disable=SC2086
cmake -S "${SRC_DIR}" -B build ${CMAKE_ARGS:-} \
    -DCMAKE_INSTALL_PREFIX="${PREFIX}" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCLUSTERSCORE_TESTS=OFF \
    -DCLUSTERSCORE_PYTHON=OFF \
    -DCLUSTERSCORE_INFLATER=isal
cmake --build build --parallel "${CPU_COUNT}"
cmake --install build
