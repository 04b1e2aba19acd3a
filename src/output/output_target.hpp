// What stands at the path an output is written to.
//
// `examineTarget(path)` follows links and tells what is there: nothing (`absent`, a link to nothing
// too), a regular file, a folder, or something that is written in place and never replaced
// (`inPlace`): a FIFO, a device, a socket, or one of the process's own descriptors named as such
// (/dev/stdout, /dev/fd/N, and on Linux /proc/self/fd/N: system/descriptors.hpp), whatever that
// descriptor refers to; then `descriptor` is N. `device` and `inode` name what stands there, 0
// where nothing does. A path that cannot be looked at (a folder on the way that cannot be searched,
// a descriptor that is not open) throws `OutputError("PATH: reason")`.
//
// `fileStart(path, bytes)` is up to `bytes` bytes of the start of a regular file's content,
// inflated where the file is gzip-compressed: what tells an earlier output of a program from
// another file. A file that cannot be read, or that is not a regular file when opened, gives
// nothing.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace clusterscore {

enum class TargetKind { absent, regular, folder, inPlace };

struct OutputTarget {
    TargetKind kind = TargetKind::absent;
    int descriptor = -1;  // N for the process's descriptor N, -1 otherwise
    dev_t device = 0;
    ino_t inode = 0;

    bool sameFileAs(const OutputTarget& other) const {
        return kind != TargetKind::absent && other.kind != TargetKind::absent &&
               device == other.device && inode == other.inode;
    }
};

OutputTarget examineTarget(const std::string& path);

std::string fileStart(const std::string& path, std::size_t bytes);

}  // namespace clusterscore
