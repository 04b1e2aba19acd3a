# Writes OUTPUT, the C++ unit that defines clusterscore::buildCommit(): the abbreviated commit
# that SOURCE_DIR is checked out at, or nothing where SOURCE_DIR is no git checkout of its own
# (a source archive; a tree inside another project's repository) or git cannot tell.
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -P build_commit.cmake
# The build runs it every time; OUTPUT is rewritten only when the commit changed, so that a
# build that changed nothing recompiles nothing.
cmake_minimum_required(VERSION 3.20)

set(commit "")
if(EXISTS "${SOURCE_DIR}/.git")
    find_program(GIT_EXECUTABLE git)
    if(GIT_EXECUTABLE)
        execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short HEAD
                        OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE status ERROR_QUIET)
        if(status EQUAL 0 AND head MATCHES "^[0-9a-f]+$")
            set(commit "${head}")
        endif()
    endif()
endif()

set(text "// Written by cmake/build_commit.cmake at build time.
#include \"io/build_commit.hpp\"

std::string_view clusterscore::buildCommit() {
    return \"${commit}\";
}
")
set(old "")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
    file(WRITE "${OUTPUT}" "${text}")
endif()
