// One output file of the converter, written in large blocks under a temporary name.
//
// `OutputFile(path)` creates "PATH.part" at once (so that a folder that cannot be written to
// fails before any input is read) and buffers what is appended, writing it 4 MiB at a time on a
// thread of its own while the next block fills, so that writing costs the caller little.
// `finish` writes the rest and closes the file; `commit` then renames it to PATH. A file that is
// destroyed before it was committed is removed, so that an error, wherever it comes, leaves no
// partial output under a final name. Failures throw `OutputError("PATH: reason")`, named after
// the final path, which is the one the user knows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <string_view>

namespace clusterscore {

class OutputFile {
  public:
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void append(std::string_view text) {
        if (text.size() > kBufferSize - used_) {
            flush();
            if (text.size() > kBufferSize) return writeOut(text);
        }
        std::memcpy(buffer_.get() + used_, text.data(), text.size());
        used_ += text.size();
    }
    void append(char c) {
        if (used_ == kBufferSize) flush();
        buffer_[used_++] = c;
    }
    // A read identifier as a cluster file takes it: a signed 32-bit decimal.
    void appendIdentifier(std::uint32_t number) {
        if (kBufferSize - used_ < 11) flush();
        char* out = buffer_.get() + used_;
        auto value = static_cast<std::int32_t>(number);
        std::uint32_t magnitude = number;
        if (value < 0) {
            *out++ = '-';
            magnitude = 0u - number;
        }
        char digits[10];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        while (count > 0)
            *out++ = digits[--count];
        used_ = static_cast<std::size_t>(out - buffer_.get());
    }

    void finish();
    void commit();
    const std::string& path() const { return path_; }

  private:
    static constexpr std::size_t kBufferSize = std::size_t{1} << 22;

    void flush();
    // Waits for the block being written, and throws if writing it failed.
    void settle();
    void writeOut(std::string_view bytes);
    [[noreturn]] void fail(int error);

    std::string path_;
    std::string temporary_;
    int fd_ = -1;
    bool committed_ = false;
    std::unique_ptr<char[]> buffer_;
    std::unique_ptr<char[]> writing_;  // the block the writer thread has, while it has it
    std::future<int> written_;         // errno of that write, 0 when it went well
    std::size_t used_ = 0;
};

}  // namespace clusterscore
