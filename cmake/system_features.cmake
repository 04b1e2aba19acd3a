# The calls beyond POSIX that src/system/ uses where the system has them, each found by a check
# at configure time and told to src/system/ alone as CLUSTERSCORE_HAVE_X=0 or 1 (the target
# clusterscore_system_features); every other unit calls src/system/'s functions, which fall back
# on POSIX where a call is missing. CLUSTERSCORE_POSIX_ONLY=ON takes every fallback, as a system
# with none of these calls (macOS, the BSDs) would: CI builds the whole suite that way.
include(CheckCXXSourceCompiles)

option(CLUSTERSCORE_POSIX_ONLY "Use the POSIX fallback of every call beyond POSIX" OFF)

# check_system_feature(NAME SOURCE): CLUSTERSCORE_HAVE_NAME is 1 where SOURCE (a whole program)
# compiles and links, 0 where it does not or CLUSTERSCORE_POSIX_ONLY is on.
function(check_system_feature name source)
    if(CLUSTERSCORE_POSIX_ONLY)
        set(have 0)
    else()
        check_cxx_source_compiles("${source}" CLUSTERSCORE_CHECK_${name})
        if(CLUSTERSCORE_CHECK_${name})
            set(have 1)
        else()
            set(have 0)
        endif()
    endif()
    set_property(GLOBAL APPEND PROPERTY clusterscore_system_features CLUSTERSCORE_HAVE_${name}=${have})
endfunction()

# Moving a file onto another atomically, the replaced one kept (Linux 3.15 and glibc 2.28).
check_system_feature(RENAMEAT2 [[
#include <fcntl.h>
#include <stdio.h>
int main() {
    return renameat2(AT_FDCWD, "a", AT_FDCWD, "b", RENAME_EXCHANGE) +
           renameat2(AT_FDCWD, "a", AT_FDCWD, "b", RENAME_NOREPLACE);
}]])

# Transparent huge pages asked for, or refused, for one mapping.
check_system_feature(MADV_HUGEPAGE [[
#include <sys/mman.h>
int main() { return madvise(nullptr, 0, MADV_HUGEPAGE) + madvise(nullptr, 0, MADV_NOHUGEPAGE); }]])

# MADV_DONTNEED as Linux does it, which frees an anonymous mapping's pages at once (elsewhere it
# is advice that may do nothing).
check_system_feature(MADV_DONTNEED_FREES [[
#include <sys/mman.h>
#ifndef __linux__
#error MADV_DONTNEED frees pages at once only on Linux
#endif
int main() { return madvise(nullptr, 0, MADV_DONTNEED); }]])

# The processors a process may run on (taskset, cpusets, batch schedulers).
check_system_feature(SCHED_GETAFFINITY [[
#include <sched.h>
int main() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    return sched_getaffinity(0, sizeof mask, &mask) + CPU_COUNT(&mask);
}]])

# Advice that a file is read from start to end (an option of POSIX that macOS lacks).
check_system_feature(POSIX_FADVISE [[
#include <fcntl.h>
int main() { return posix_fadvise(0, 0, 0, POSIX_FADV_SEQUENTIAL); }]])

# Duplicating a descriptor onto another, close-on-exec at once.
check_system_feature(DUP3 [[
#include <fcntl.h>
#include <unistd.h>
int main() { return dup3(0, 1, O_CLOEXEC); }]])

# A lock on an open file (a folder too) that ends with the last descriptor of its opening.
check_system_feature(FLOCK [[
#include <sys/file.h>
int main() { return flock(0, LOCK_EX | LOCK_NB); }]])

# /proc/PID/fd/N, and a thread's /proc/PID/task/TID/fd/N, name the process's descriptor N.
check_system_feature(PROC_DESCRIPTORS [[
#ifndef __linux__
#error /proc/PID/fd is on Linux alone
#endif
int main() { return 0; }]])

# A file's time of modification to the nanosecond: st_mtim (POSIX.1-2008), or st_mtimespec
# (macOS); with neither, to the second. Both are POSIX's or macOS's, not Linux's: kept when
# CLUSTERSCORE_POSIX_ONLY is on.
check_cxx_source_compiles([[
#include <sys/stat.h>
int main() { struct stat s{}; return static_cast<int>(s.st_mtim.tv_nsec); }]]
    CLUSTERSCORE_CHECK_STAT_MTIM)
check_cxx_source_compiles([[
#include <sys/stat.h>
int main() { struct stat s{}; return static_cast<int>(s.st_mtimespec.tv_nsec); }]]
    CLUSTERSCORE_CHECK_STAT_MTIMESPEC)
foreach(name STAT_MTIM STAT_MTIMESPEC)
    if(CLUSTERSCORE_CHECK_${name})
        set_property(GLOBAL APPEND PROPERTY clusterscore_system_features CLUSTERSCORE_HAVE_${name}=1)
    else()
        set_property(GLOBAL APPEND PROPERTY clusterscore_system_features CLUSTERSCORE_HAVE_${name}=0)
    endif()
endforeach()

get_property(features GLOBAL PROPERTY clusterscore_system_features)
add_library(clusterscore_system_features INTERFACE)
target_compile_definitions(clusterscore_system_features INTERFACE ${features})
string(REPLACE ";" " " shown "${features}")
message(STATUS "clusterscore: system calls: ${shown}")
