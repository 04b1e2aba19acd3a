// Saying on a terminal what a long run is doing.
//
// `Progress` shows, on standard error and only when it is a terminal, one line that it rewrites
// in place: "PROGRAM: reading PATH: 412 MB" (with "of 740 MB" when the size of the
// content is known), once the input has been read for a second, and at most four times a second.
// `counting` wraps a byte source so that what it reads is counted. `clear` blanks the line, so
// that the next message starts on a clean line, and so does the destructor, so that an error
// that ends the run is not printed after a progress line; nothing is shown or cleared when
// standard error is not a terminal, so logs and tests see only the messages.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "io/byte_source.hpp"

namespace clusterscore {

class Progress {
  public:
    explicit Progress(std::string program);
    ~Progress() { clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    // Starts counting the reading of `name`, whose content is `size()` bytes when known (else
    // 0); asked each time the line is shown, since a source knows its size from its first read.
    void start(std::string what, std::function<std::uint64_t()> size);
    ByteReader counting(ByteReader read);
    void clear();

  private:
    void advance(std::size_t bytes);

    std::string program_;
    bool shown_ = false;
    bool terminal_;
    std::string what_;
    std::function<std::uint64_t()> size_;
    std::uint64_t done_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastShown_;
};

}  // namespace clusterscore
