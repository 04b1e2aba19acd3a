// Errors about one file, worded for the user.
//
// `InputError` (a file that cannot be opened, read or understood) and `OutputError` (one that
// cannot be written) carry the file's name, the line the error is on (0 for the file as a
// whole) and the reason, and build the one text that every program prints for every such error:
// "PATH: reason" or "PATH:LINE: reason". The path is escaped here, since a file name may hold
// any byte but '/' and NUL; bytes of the file's content in the reason must be quoted by the
// caller (`quoteBytes`, io/escape.hpp).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace clusterscore {

class FileError : public std::runtime_error {
  public:
    FileError(std::string_view path, std::string_view reason);
    FileError(std::string_view path, std::uint64_t line, std::string_view reason);

    const std::string& path() const { return path_; }
    std::uint64_t line() const { return line_; }  // 0 when the error is not on one line
    const std::string& reason() const { return reason_; }

  private:
    std::string path_;
    std::uint64_t line_;
    std::string reason_;
};

struct InputError : FileError {
    using FileError::FileError;
};

struct OutputError : FileError {
    using FileError::FileError;
};

// "PATH: reason", or "PATH:LINE: reason" when `line` is not 0, the path escaped: the text of
// every `FileError`, and of warnings about a file.
std::string fileMessage(std::string_view path, std::uint64_t line, std::string_view reason);

// "PATH: strerror(error)".
InputError inputSystemError(std::string_view path, int error);
OutputError outputSystemError(std::string_view path, int error);

}  // namespace clusterscore
