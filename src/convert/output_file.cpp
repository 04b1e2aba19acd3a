/*
 * Double-buffers appended bytes: the caller fills one block while a std::async task writes the
 * other to the same descriptor. One future stands for the write in flight, and settle must collect
 * it before another starts, which keeps the blocks in order. An error in the task therefore
 * surfaces at a later flush, writeOut or finish, where fail removes the file.
 */
#include "convert/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "io/file_error.hpp"

namespace clusterscore {

namespace {

// Writes all of `bytes` to `fd`; returns 0 or the errno of the failure.
int writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(fd, bytes, size);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return 0;
}

}  // namespace

OutputFile::OutputFile(std::string path, std::string shownPath)
    : path_(std::move(path)),
      shown_(shownPath.empty() ? path_ : std::move(shownPath)),
      buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)),
      writing_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {
    // O_EXCL refuses a path that exists; as the destructor does not run after this throw, that
    // file is not unlinked.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) throw outputSystemError(shown_, errno);
}

OutputFile::~OutputFile() {
    // Closing first would leave the task writing to a descriptor number that may already be
    // reused.
    if (written_.valid()) written_.wait();
    if (fd_ >= 0) ::close(fd_);
    if (!finished_) ::unlink(path_.c_str());
}

void OutputFile::fail(int error) {
    if (written_.valid()) written_.wait();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::unlink(path_.c_str());
    throw outputSystemError(shown_, error);
}

void OutputFile::settle() {
    if (!written_.valid()) return;
    const int error = written_.get();
    if (error != 0) fail(error);
}

void OutputFile::writeOut(std::string_view bytes) {
    settle();
    if (const int error = writeAll(fd_, bytes.data(), bytes.size()); error != 0) fail(error);
}

void OutputFile::flush() {
    if (used_ == 0) return;
    settle();
    std::swap(buffer_, writing_);
    // The size is captured by value because used_ is reset while the task may still be running.
    written_ = std::async(std::launch::async, [fd = fd_, bytes = writing_.get(), size = used_] {
        return writeAll(fd, bytes, size);
    });
    used_ = 0;
}

void OutputFile::finish() {
    flush();
    settle();
    // Cleared before the close, so that the destructor does not close the same number again after
    // a throw.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(path_.c_str());
        throw outputSystemError(shown_, error);
    }
    finished_ = true;
    buffer_.reset();
    writing_.reset();
}

}  // namespace clusterscore
