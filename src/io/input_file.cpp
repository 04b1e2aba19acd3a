#include "io/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "io/file_error.hpp"

namespace clusterscore {

InputFile::InputFile(InputFile&& other) noexcept
    : path(std::move(other.path)), fd(std::exchange(other.fd, -1)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        path = std::move(other.path);
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

InputFile::~InputFile() {
    if (fd >= 0) ::close(fd);
}

InputFile openFile(const std::string& path) {
    InputFile file;
    file.path = path;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) throw inputSystemError(path, errno);
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) throw inputSystemError(path, errno);
    // A directory opens fine but only fails at the first read; say so before anything is read.
    if (S_ISDIR(status.st_mode)) throw inputSystemError(path, EISDIR);
    if (S_ISREG(status.st_mode)) ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return file;
}

InputFile openStandardInput(const std::string& name) {
    InputFile file;
    file.path = name;
    file.fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (file.fd < 0) throw inputSystemError(name, errno);
    struct stat status {};
    if (::fstat(file.fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        throw inputSystemError(name, EISDIR);
    }
    return file;
}

std::size_t readSome(const InputFile& input, char* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t got = ::read(input.fd, buffer, capacity);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw inputSystemError(input.path, errno);
    }
}

}  // namespace clusterscore
