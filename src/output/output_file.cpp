#include "output/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "io/file_error.hpp"
#include "util/bounded_queue.hpp"
#include "util/joined_threads.hpp"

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

// The thread that writes the blocks: given one at a time, it writes it whole and hands back the
// errno of a failure, 0 when the write went well.
class OutputFile::Writer {
  public:
    explicit Writer(int fd) : fd_(fd) {
        thread_.start([this] { run(); });
    }
    ~Writer() { blocks_.close(); }  // a block under way is written first
    // Hands over a block; the previous one must be done (`wait`).
    void write(const char* bytes, std::size_t size) {
        Block block{bytes, size};
        blocks_.push(block);
        handed_ = true;
    }
    // Waits for the block handed over, if any; returns the errno of its write, or 0.
    int wait() {
        if (!std::exchange(handed_, false)) return 0;
        return results_.pop().value_or(0);
    }

  private:
    struct Block {
        const char* bytes = nullptr;
        std::size_t size = 0;
    };
    void run() {
        while (const std::optional<Block> block = blocks_.pop()) {
            int error = writeAll(fd_, block->bytes, block->size);
            results_.push(error);
        }
    }

    int fd_;
    bool handed_ = false;  // a block is handed over and not yet waited for
    BoundedQueue<Block> blocks_{1};
    BoundedQueue<int> results_{1};
    JoinedThreads thread_;  // last: it starts once the rest is ready, and is joined first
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
