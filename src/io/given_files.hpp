// What the file arguments of a command line name on disk, as a parser sees them before
// anything is opened.
//
// `namesExistingFile` says whether `path` names something on disk (a stat that succeeds; "-",
// standard input, never does). `isDescriptorPath` says whether `path` names an open descriptor,
// /dev/fd/N, /proc/PID/fd/N or a thread's /proc/PID/task/TID/fd/N, as a process substitution
// such as <(zcat run.gz) is given.
// `repeatedFiles` finds the paths that name a file an earlier path names, by the same text or
// by the same device and inode ("a" and "./a", links): for each such path, the first earlier
// one. Nothing is opened or read.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace clusterscore {

bool namesExistingFile(const std::string& path);

bool isDescriptorPath(std::string_view path);

struct RepeatedFile {
    std::size_t earlier;  // indices into the paths
    std::size_t later;
};

std::vector<RepeatedFile> repeatedFiles(std::span<const std::string> paths);

}  // namespace clusterscore
