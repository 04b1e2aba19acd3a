#include "output/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "io/file_error.hpp"
#include "util/thread_start.hpp"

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

// The thread that writes the blocks: given one at a time, it writes it whole and keeps the
// errno of a failure, 0 when the write went well.
class OutputFile::Writer {
  public:
    explicit Writer(int fd) : fd_(fd), thread_(startThread([this] { run(); })) {}
    ~Writer() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    // Hands over a block; the previous one must be done (`wait`).
    void write(const char* bytes, std::size_t size) {
        {
            const std::lock_guard lock(mutex_);
            bytes_ = bytes;
            size_ = size;
            busy_ = true;
        }
        changed_.notify_all();
    }
    // Waits for the block handed over, if any; returns the errno of its write, or 0.
    int wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        return std::exchange(error_, 0);
    }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return busy_ || stopping_; });
            if (!busy_) return;
            const char* bytes = bytes_;
            const std::size_t size = size_;
            lock.unlock();
            const int error = writeAll(fd_, bytes, size);
            lock.lock();
            error_ = error;
            busy_ = false;
            changed_.notify_all();
        }
    }

    int fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    const char* bytes_ = nullptr;
    std::size_t size_ = 0;
    bool busy_ = false;
    bool stopping_ = false;
    int error_ = 0;
    std::thread thread_;  // last: it starts once the rest is ready
};

OutputFile::OutputFile(std::string path, std::string shownPath)
    : path_(std::move(path)),
      shown_(shownPath.empty() ? path_ : std::move(shownPath)),
      buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)),
      writing_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) throw outputSystemError(shown_, errno);
    // Without a thread of its own the file is written by the caller, block by block.
    try {
        writer_ = std::make_unique<Writer>(fd_);
    } catch (const ThreadStartError&) {
    }
}

OutputFile::~OutputFile() {
    writer_.reset();  // waits for a block under way
    if (fd_ >= 0) ::close(fd_);
    if (!finished_) ::unlink(path_.c_str());
}

void OutputFile::fail(int error) {
    writer_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::unlink(path_.c_str());
    throw outputSystemError(shown_, error);
}

void OutputFile::settle() {
    if (!writer_) return;
    if (const int error = writer_->wait(); error != 0) fail(error);
}

void OutputFile::writeOut(std::string_view bytes) {
    settle();
    if (const int error = writeAll(fd_, bytes.data(), bytes.size()); error != 0) fail(error);
}

void OutputFile::flush() {
    if (used_ == 0) return;
    if (!writer_) {
        const int error = writeAll(fd_, buffer_.get(), std::exchange(used_, 0));
        if (error != 0) fail(error);
        return;
    }
    settle();
    std::swap(buffer_, writing_);
    writer_->write(writing_.get(), used_);
    used_ = 0;
}

void OutputFile::finish() {
    flush();
    settle();
    writer_.reset();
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
