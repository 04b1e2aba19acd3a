/*
 * Wraps descriptor calls that differ between systems, chosen at compile time, and recognises this
 * process's descriptor folders by comparing text alone.
 */
#include "system/descriptors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace clusterscore {

void adviseSequentialReading(int fd) noexcept {
#if CLUSTERSCORE_HAVE_POSIX_FADVISE
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#else
    (void)fd;
#endif
}

int duplicateOnto(int from, int to) noexcept {
#if CLUSTERSCORE_HAVE_DUP3
    return ::dup3(from, to, O_CLOEXEC) >= 0 ? 0 : errno;
#else
    if (::dup2(from, to) < 0) return errno;
    // dup2 leaves the new descriptor open across exec, so the flag is set separately.
    return ::fcntl(to, F_SETFD, FD_CLOEXEC) == 0 ? 0 : errno;
#endif
}

namespace {

[[maybe_unused]] bool allDigits(std::string_view text) {
    if (text.empty() || text.size() > 9) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

bool isOwnDescriptorFolder(std::string_view folder) {
    if (folder == "/dev/fd") return true;
#if CLUSTERSCORE_HAVE_PROC_DESCRIPTORS
    const std::string own = "/proc/" + std::to_string(::getpid());
    if (folder == own + "/fd") return true;
    const std::string task = own + "/task/";
    if (!folder.starts_with(task) || !folder.ends_with("/fd")) return false;
    // The 3 is the length of "/fd". In "/proc/12/task/fd" the prefix and suffix share a slash, so
    // the length wraps and substr yields "fd", which is not all digits: false.
    return allDigits(folder.substr(task.size(), folder.size() - task.size() - 3));
#else
    return false;
#endif
}

}  // namespace clusterscore
