// When a file was last modified, as finely as the system tells it.
//
// `modificationTime(status)` is the time of last modification in a stat result, to the
// nanosecond where the system gives it (st_mtim, POSIX.1-2008; st_mtimespec, macOS), to the
// second elsewhere (`nanoseconds` then 0). Two results compare equal when the times do.
#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace clusterscore {

struct FileTime {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    bool operator==(const FileTime&) const = default;
};

FileTime modificationTime(const struct stat& status) noexcept;

}  // namespace clusterscore
