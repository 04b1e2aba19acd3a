// One output file of the converter, written in large blocks.
//
// `OutputFile(path, shownPath)` creates PATH as a new file at once (O_EXCL, no symbolic link
// followed: a file or link already there is an error, never written through), so that a folder
// that cannot be written to fails before any input is read. What is appended is buffered and
// written 4 MiB at a time by a writer thread of the file's own while the next block fills, so that
// writing costs the caller little. `finish` writes the rest and closes the file. A file destroyed
// before it was finished is removed. The converter creates its outputs in a staging folder of its
// own and moves them into place all at once (convert/output_folder.hpp); failures throw
// `OutputError("SHOWN: reason")`, named after `shownPath` (PATH when empty), the final path
// that the user knows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "util/identifier_text.hpp"

namespace clusterscore {

class OutputFile {
  public:
    explicit OutputFile(std::string path, std::string shownPath = {});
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
    // Writes what is buffered, then `text` at once, past the buffer: for blocks made whole
    // elsewhere, which copying would only cost the time and the memory of the copy.
    void appendBlock(std::string_view text) {
        flush();
        writeOut(text);
    }
    // A read identifier as a cluster file takes it (util/identifier_text.hpp).
    void appendIdentifier(std::uint32_t number) {
        if (kBufferSize - used_ < kIdentifierBytes) flush();
        used_ = static_cast<std::size_t>(writeIdentifier(buffer_.get() + used_, number) -
                                         buffer_.get());
    }

    // Writes what is buffered and waits until it is in the file, so that the file can be read
    // back while it is still being written.
    void sync() {
        flush();
        settle();
    }
    void finish();
    const std::string& path() const { return path_; }

  private:
    static constexpr std::size_t kBufferSize = std::size_t{1} << 22;

    void flush();
    // Waits for the block being written, and throws if writing it failed.
    void settle();
    void writeOut(std::string_view bytes);
    [[noreturn]] void fail(int error);

    std::string path_;
    std::string shown_;
    int fd_ = -1;
    bool finished_ = false;
    std::unique_ptr<char[]> buffer_;
    std::unique_ptr<char[]> writing_;  // the block the writer thread has, while it has it
    class Writer;
    std::unique_ptr<Writer> writer_;  // started with the file, ended by finish or the destructor
    std::size_t used_ = 0;
};

}  // namespace clusterscore
