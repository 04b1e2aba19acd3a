// Calls on open descriptors that not every system has, and the folders that name them.
//
// `adviseSequentialReading(fd)` tells the system that the file open at `fd` is read from start
// to end, so that it reads ahead further (posix_fadvise, an option of POSIX that macOS lacks);
// advice only, nothing fails.
// `duplicateOnto(from, to)` makes `to` a close-on-exec duplicate of `from`: dup3 at once where
// the system has it, dup2 and then the flag elsewhere (the same for a process with one thread,
// as at a program's start; with several, another thread's fork and exec in between could
// inherit `to`). 0, or the errno.
// `isOwnDescriptorFolder(folder)` says whether `folder`, a path already resolved (realpath),
// is a folder whose entry N is this process's descriptor N: /dev/fd where it is a folder of its
// own (macOS, the BSDs' fdescfs), and on Linux, where /dev/fd is a link to it, /proc/PID/fd and
// a thread's /proc/PID/task/TID/fd, PID this process's.
#pragma once

#include <string_view>

namespace clusterscore {

void adviseSequentialReading(int fd) noexcept;

int duplicateOnto(int from, int to) noexcept;

bool isOwnDescriptorFolder(std::string_view folder);

}  // namespace clusterscore
