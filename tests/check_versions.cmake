# The project's version where it is written out of CMake's reach, and the commit the build
# finds. Run with -DSOURCE_DIR=... -DVERSION=... (PROJECT_VERSION) -DWORK_DIR=... (scratch).
#   - every manual page's .TH line names "clusterscore VERSION", the conda recipe sets VERSION,
#     and setup.py gives VERSION;
#   - cmake/build_commit.cmake writes no commit for a folder that is no checkout of its own
#     (an empty one, one inside the source tree's repository), and HEAD's, as git abbreviates
#     it, for the source tree where that is a checkout and git is installed.
cmake_minimum_required(VERSION 3.20)

file(GLOB pages "${SOURCE_DIR}/man/*.1")
if(NOT pages)
    message(FATAL_ERROR "no manual page in ${SOURCE_DIR}/man")
endif()
string(REPLACE "." "\\." version_pattern "${VERSION}")
foreach(page IN LISTS pages)
    file(STRINGS "${page}" th REGEX "^\\.TH ")
    if(NOT th MATCHES "\"clusterscore ${version_pattern}\"")
        message(FATAL_ERROR "${page}: the .TH line names no \"clusterscore ${VERSION}\": ${th}")
    endif()
endforeach()

# The conda recipe's version, set at its top for its package and its tests.
set(recipe "${SOURCE_DIR}/packaging/conda/meta.yaml")
file(STRINGS "${recipe}" recipe_version REGEX "^{% set version = ")
if(NOT recipe_version MATCHES "^{% set version = \"${version_pattern}\" %}$")
    message(FATAL_ERROR "${recipe}: the version is not ${VERSION}: ${recipe_version}")
endif()

# The Python package's version, which setup.py reads from CMakeLists.txt (where Debian's Python
# and setuptools are installed).
if(EXISTS /usr/bin/python3)
    execute_process(COMMAND /usr/bin/python3 -c "import setuptools" RESULT_VARIABLE status
                    OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
        execute_process(COMMAND /usr/bin/python3 setup.py --version
                        WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE printed
                        RESULT_VARIABLE status ERROR_QUIET)
        string(STRIP "${printed}" printed)
        string(REGEX REPLACE ".*\n" "" printed "${printed}")
        if(NOT status EQUAL 0 OR NOT printed STREQUAL VERSION)
            message(FATAL_ERROR "setup.py --version gave \"${printed}\" (status ${status}), not "
                                "${VERSION}")
        endif()
    endif()
endif()

# The commit written for `folder`, in `out`.
function(written_commit folder out)
    set(unit "${WORK_DIR}/build_commit.cpp")
    file(REMOVE "${unit}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${folder} -DOUTPUT=${unit}
                            -P "${SOURCE_DIR}/cmake/build_commit.cmake"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "build_commit.cmake failed for ${folder}: ${status}")
    endif()
    file(READ "${unit}" text)
    if(NOT text MATCHES "return \"([0-9a-f]*)\";")
        message(FATAL_ERROR "build_commit.cmake wrote no commit literal for ${folder}: ${text}")
    endif()
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/empty")
written_commit("${WORK_DIR}/empty" commit)
if(NOT commit STREQUAL "")
    message(FATAL_ERROR "a folder without git got the commit ${commit}")
endif()
written_commit("${SOURCE_DIR}/man" commit)
if(NOT commit STREQUAL "")
    message(FATAL_ERROR "a folder inside the source tree got its repository's commit ${commit}")
endif()

find_program(GIT_EXECUTABLE git)
if(EXISTS "${SOURCE_DIR}/.git" AND GIT_EXECUTABLE)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short HEAD
                    OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    written_commit("${SOURCE_DIR}" commit)
    if(status EQUAL 0 AND NOT commit STREQUAL head)
        message(FATAL_ERROR "the source tree at ${head} got the commit \"${commit}\"")
    endif()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
