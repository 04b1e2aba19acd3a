/*
 * Builds the message text once, in `fileMessage`, and hands it to std::runtime_error, while the
 * error object keeps path, line and reason apart as given. The path is escaped in the text only,
 * so `path()` returns the raw name.
 */
#include "io/file_error.hpp"

#include <cstring>

#include "io/escape.hpp"

namespace clusterscore {

std::string fileMessage(std::string_view path, std::uint64_t line, std::string_view reason) {
    std::string message = printableText(path);
    if (line != 0) {
        message += ':';
        message += std::to_string(line);
    }
    message += ": ";
    message += reason;
    return message;
}

FileError::FileError(std::string_view path, std::string_view reason) : FileError(path, 0, reason) {}

FileError::FileError(std::string_view path, std::uint64_t line, std::string_view reason)
    : std::runtime_error(fileMessage(path, line, reason)),
      path_(path),
      line_(line),
      reason_(reason) {}

// The caller passes errno's value in, so later calls that change errno do not matter.
InputError inputSystemError(std::string_view path, int error) {
    return InputError(path, std::strerror(error));
}

OutputError outputSystemError(std::string_view path, int error) {
    return OutputError(path, std::strerror(error));
}

}  // namespace clusterscore
