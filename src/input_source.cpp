#include "input_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "compressed_input.hpp"

namespace clusterscore {

namespace {

struct FileDescriptor {
    int fd;
    explicit FileDescriptor(int descriptor) : fd(descriptor) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { ::close(fd); }
};

[[noreturn]] void failWith(const std::string& path, int error) {
    throw InputError(path + ": " + std::strerror(error));
}

}  // namespace

ByteReader openInputReader(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) failWith(path, errno);
    auto file = std::make_shared<FileDescriptor>(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0) failWith(path, errno);
    if (S_ISDIR(status.st_mode)) failWith(path, EISDIR);
    ByteReader raw = [file, path](char* buffer, std::size_t capacity) {
        for (;;) {
            const ssize_t got = ::read(file->fd, buffer, capacity);
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno != EINTR) failWith(path, errno);
        }
    };
    return decompressingReader(std::move(raw), path);
}

}  // namespace clusterscore
