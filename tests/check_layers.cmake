# Checks the include rule: each layer includes only itself and the layers below it, in src/ and
# in the tests of each layer.
#   cmake -DSOURCE_DIR=src [-DTEST_DIR=tests] -P check_layers.cmake
#
# src/: a layer is a folder (system, util, io, reader, names, metrics, output, convert, inputs,
# placing, comparing, engine, writing, report) or the scorer's units at the top of src/. Every
# quoted include names a file under src/.
#
# tests/: a test under tests/X/ is a test of layer X and may include what X may include. The
# tests at the top of tests/ are the scorer's unit tests and the end-to-end tests, which run
# the built programs and include nothing of theirs: both are held to the scorer's layer.
# tests/support/ holds the helpers the tests share: a helper may include any layer, and a test
# that includes a helper counts as including every file of src/ the helper includes, directly
# or through other helpers, so that a helper cannot carry a test past its layer. A quoted
# include names a file under src/ or, as "support/...", under tests/support/. tests/fixtures/
# holds data and is not read. A folder of either tree that is no layer here fails the check.
#
# Threads, too: no file of src/ outside util/ names std::thread, std::jthread or std::async, so
# that every thread is started by util's pieces, which join it however its owner ends.
cmake_minimum_required(VERSION 3.20)
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

# The layers: for each, the layers its files may include.
set(allowed_system system)
set(allowed_util util system)
set(allowed_io io util system)
set(allowed_reader reader io util system)
set(allowed_scorer scorer reader io util system)
set(allowed_names names io util system)
set(allowed_metrics metrics util system)
set(allowed_output output io util system)
set(allowed_convert convert output names io util system)
set(allowed_inputs inputs names scorer reader io util system)
set(allowed_placing placing inputs names scorer reader io util system)
set(allowed_comparing comparing placing inputs metrics names scorer reader io util system)
set(allowed_writing writing comparing placing inputs metrics output names scorer reader io util
    system)
set(allowed_engine engine comparing placing inputs metrics output names scorer reader io util
    system)
set(allowed_report report engine writing comparing placing inputs metrics output names scorer
    reader io util system)

# The layer of a path relative to src/ (or to tests/, for a test).
function(layer_of path out)
    if(path MATCHES "^([a-z_]+)/")
        set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
    else()
        set(${out} scorer PARENT_SCOPE)
    endif()
endfunction()

# The quoted includes of `file`.
function(includes_of file out)
    file(STRINGS ${file} lines REGEX "^#include \"")
    set(included "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" name "${line}")
        list(APPEND included ${name})
    endforeach()
    set(${out} ${included} PARENT_SCOPE)
endfunction()

set(violations "")
set(checked 0)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.hpp)
foreach(source IN LISTS sources)
    layer_of(${source} layer)
    if(NOT DEFINED allowed_${layer})
        string(APPEND violations "  src/${source}: a folder that is no known layer\n")
        continue()
    endif()
    if(NOT layer STREQUAL "util")
        file(STRINGS ${SOURCE_DIR}/${source} starts REGEX "std::(j?thread|async)([^:a-z_]|$)")
        if(starts)
            string(APPEND violations "  src/${source} (${layer}) starts a thread of its own "
                   "instead of through util/ (std::thread, std::jthread or std::async)\n")
        endif()
    endif()
    includes_of(${SOURCE_DIR}/${source} included)
    foreach(name IN LISTS included)
        layer_of(${name} target)
        if(NOT target IN_LIST allowed_${layer})
            string(APPEND violations "  src/${source} (${layer}) includes ${name} (${target})\n")
        endif()
        if(NOT EXISTS ${SOURCE_DIR}/${name})
            string(APPEND violations "  src/${source} includes ${name}, which is not under src/\n")
        endif()
    endforeach()
    math(EXPR checked "${checked} + 1")
endforeach()

if(DEFINED TEST_DIR)
    get_filename_component(TEST_DIR "${TEST_DIR}" ABSOLUTE)
    # What each helper of tests/support includes of src/, directly: reached_<helper>.
    file(GLOB helpers RELATIVE ${TEST_DIR} ${TEST_DIR}/support/*.hpp ${TEST_DIR}/support/*.cpp)
    foreach(helper IN LISTS helpers)
        includes_of(${TEST_DIR}/${helper} included)
        set(reached_${helper} "")
        set(helpers_${helper} "")
        foreach(name IN LISTS included)
            if(name MATCHES "^support/")
                if(EXISTS ${TEST_DIR}/${name})
                    list(APPEND helpers_${helper} ${name})
                else()
                    string(APPEND violations
                           "  tests/${helper} includes ${name}, which is not under tests/\n")
                endif()
            elseif(EXISTS ${SOURCE_DIR}/${name})
                list(APPEND reached_${helper} ${name})
            else()
                string(APPEND violations
                       "  tests/${helper} includes ${name}, which is not under src/\n")
            endif()
        endforeach()
        math(EXPR checked "${checked} + 1")
    endforeach()
    # ... and through the helpers it includes, until nothing more is reached.
    set(grown TRUE)
    while(grown)
        set(grown FALSE)
        foreach(helper IN LISTS helpers)
            foreach(other IN LISTS helpers_${helper})
                foreach(name IN LISTS reached_${other})
                    if(NOT name IN_LIST reached_${helper})
                        list(APPEND reached_${helper} ${name})
                        set(grown TRUE)
                    endif()
                endforeach()
            endforeach()
        endforeach()
    endwhile()

    file(GLOB_RECURSE tests RELATIVE ${TEST_DIR} ${TEST_DIR}/*.cpp ${TEST_DIR}/*.hpp)
    foreach(test IN LISTS tests)
        if(test MATCHES "^(support|fixtures)/")
            continue()
        endif()
        layer_of(${test} layer)
        if(NOT DEFINED allowed_${layer})
            string(APPEND violations "  tests/${test}: a folder that is no known layer\n")
            continue()
        endif()
        includes_of(${TEST_DIR}/${test} included)
        foreach(name IN LISTS included)
            if(name MATCHES "^support/")
                if(NOT EXISTS ${TEST_DIR}/${name})
                    string(APPEND violations
                           "  tests/${test} includes ${name}, which is not under tests/\n")
                    continue()
                endif()
                set(through " through ${name}")
                set(reached ${reached_${name}})
            elseif(EXISTS ${SOURCE_DIR}/${name})
                set(through "")
                set(reached ${name})
            else()
                string(APPEND violations "  tests/${test} includes ${name}, which is not under "
                       "src/ or tests/support/\n")
                continue()
            endif()
            foreach(file IN LISTS reached)
                layer_of(${file} target)
                if(NOT target IN_LIST allowed_${layer})
                    string(APPEND violations
                           "  tests/${test} (${layer}) includes ${file} (${target})${through}\n")
                endif()
            endforeach()
        endforeach()
        math(EXPR checked "${checked} + 1")
    endforeach()
endif()

if(violations)
    message(FATAL_ERROR "files that break the layers:\n${violations}")
endif()
message(STATUS "${checked} files keep to their layers")
