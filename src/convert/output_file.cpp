#include "convert/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "io/file_error.hpp"

namespace clusterscore {

OutputFile::OutputFile(std::string path)
    : path_(std::move(path)),
      temporary_(path_ + ".part"),
      buffer_(std::make_unique<char[]>(kBufferSize)) {
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) throw outputSystemError(path_, errno);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) std::remove(temporary_.c_str());
}

void OutputFile::fail(int error) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    std::remove(temporary_.c_str());
    throw outputSystemError(path_, error);
}

void OutputFile::writeOut(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd_, bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
}

void OutputFile::flush() {
    writeOut(std::string_view(buffer_.get(), used_));
    used_ = 0;
}

void OutputFile::finish() {
    flush();
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        const int error = errno;
        std::remove(temporary_.c_str());
        throw outputSystemError(path_, error);
    }
    buffer_.reset();
}

void OutputFile::commit() {
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        std::remove(temporary_.c_str());
        throw outputSystemError(path_, error);
    }
    committed_ = true;
}

}  // namespace clusterscore
