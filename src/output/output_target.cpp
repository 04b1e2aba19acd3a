#include "output/output_target.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "io/file_error.hpp"
#include "io/gzip.hpp"
#include "system/descriptors.hpp"

namespace clusterscore {

namespace {

namespace fs = std::filesystem;

// Links followed at most, as the kernel follows them.
constexpr int kMostLinks = 40;

std::optional<std::string> realFolder(const std::string& folder) {
    char resolved[PATH_MAX];
    if (::realpath(folder.c_str(), resolved) == nullptr) return std::nullopt;
    return std::string(resolved);
}

bool allDigits(const std::string& text) {
    if (text.empty() || text.size() > 9) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The standard descriptor that `path` names by the names every system gives them.
std::optional<int> standardDescriptorNamed(const std::string& path) {
    if (path == "/dev/stdin") return 0;
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    return std::nullopt;
}

// The descriptor N that `path` names, following its links to a /dev/stdout, a /dev/fd/N or (on
// Linux) a /proc/PID/fd/N of this process; none for any other path. The link of N itself is never
// followed, since what it points to is the descriptor's file, not a path to write.
std::optional<int> ownDescriptorNamed(std::string path) {
    for (int links = 0; links <= kMostLinks; ++links) {
        const fs::path at(path);
        const std::string name = at.filename().string();
        std::string folder = at.parent_path().string();
        if (folder.empty()) folder.push_back('.');
        const std::optional<std::string> real = realFolder(folder);
        if (!real) return std::nullopt;
        if (const std::optional<int> standard = standardDescriptorNamed(path)) return standard;
        if (allDigits(name) && (folder == "/dev/fd" || isOwnDescriptorFolder(*real)))
            return std::stoi(name);
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return std::nullopt;
        char link[PATH_MAX];
        const ssize_t size = ::readlink(path.c_str(), link, sizeof link - 1);
        if (size <= 0) return std::nullopt;
        const std::string target(link, static_cast<std::size_t>(size));
        path = target.starts_with('/') ? target : (fs::path(*real) / target).string();
    }
    return std::nullopt;
}

OutputTarget targetOf(const struct stat& status, int descriptor) {
    OutputTarget target;
    target.kind = S_ISDIR(status.st_mode)   ? TargetKind::folder
                  : S_ISREG(status.st_mode) ? TargetKind::regular
                                            : TargetKind::inPlace;
    if (descriptor >= 0 && target.kind == TargetKind::regular) target.kind = TargetKind::inPlace;
    target.descriptor = descriptor;
    target.device = status.st_dev;
    target.inode = status.st_ino;
    return target;
}

}  // namespace

OutputTarget examineTarget(const std::string& path) {
    struct stat status {};
    if (const std::optional<int> descriptor = ownDescriptorNamed(path)) {
        if (::fstat(*descriptor, &status) != 0) throw outputSystemError(path, errno);
        return targetOf(status, *descriptor);
    }
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) return {};
        throw outputSystemError(path, errno);
    }
    return targetOf(status, -1);
}

std::string fileStart(const std::string& path, std::size_t bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    std::string start(bytes, '\0');
    std::size_t have = 0;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        try {
            ByteReader raw = [fd](char* buffer, std::size_t capacity) -> std::size_t {
                for (;;) {
                    const ssize_t got = ::read(fd, buffer, capacity);
                    if (got >= 0) return static_cast<std::size_t>(got);
                    if (errno != EINTR) throw inputSystemError("", errno);
                }
            };
            ByteReader content = decompressingReader(std::move(raw), path);
            while (have < bytes) {
                const std::size_t got = content(start.data() + have, bytes - have);
                if (got == 0) break;
                have += got;
            }
        } catch (const std::exception&) {
            // What cannot be read or inflated is no earlier output; what was read stands.
        }
    }
    ::close(fd);
    start.resize(have);
    return start;
}

}  // namespace clusterscore
