// An LD_PRELOAD library that makes reading one file fail midway, as a failing disk would.
//
// When EIO_SHIM_PATH names a file, `read` on a descriptor open on that file hands out at most
// EIO_SHIM_AFTER bytes (default 0) in total, and then fails with EIO. Every other descriptor,
// and every read when EIO_SHIM_PATH is unset, goes to the next `read` (the C library's).
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);
ReadFunction realRead = nullptr;
long long handedOut = 0;

bool isTarget(int fd) {
    const char* target = std::getenv("EIO_SHIM_PATH");
    if (target == nullptr || *target == '\0') return false;
    char link[64];
    char path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length < 0) return false;
    path[length] = '\0';
    char resolved[PATH_MAX];
    if (realpath(target, resolved) == nullptr) return false;
    return std::strcmp(path, resolved) == 0;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    if (realRead == nullptr) {
        realRead = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
    }
    if (!isTarget(fd)) return realRead(fd, buffer, count);
    const char* after = std::getenv("EIO_SHIM_AFTER");
    const long long limit = after != nullptr ? std::atoll(after) : 0;
    if (handedOut >= limit) {
        errno = EIO;
        return -1;
    }
    if (static_cast<long long>(count) > limit - handedOut) {
        count = static_cast<size_t>(limit - handedOut);
    }
    const ssize_t got = realRead(fd, buffer, count);
    if (got > 0) handedOut += got;
    return got;
}
