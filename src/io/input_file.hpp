// An input file opened for sequential reading.
//
// `openFile` opens `path` read-only; a path that cannot be opened, or is a directory, throws
// `InputError("PATH: reason")` at once, before anything is read. `readSome` reads the next bytes
// with read(2), retrying when interrupted; a failed read throws `InputError("PATH: reason")`.
// The file is closed when its `InputFile` is destroyed.
#pragma once

#include <cstddef>
#include <string>

namespace clusterscore {

struct InputFile {
    std::string path;
    int fd = -1;
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    ~InputFile();
};

InputFile openFile(const std::string& path);

// Standard input as an `InputFile` named `name` in messages; closing it leaves descriptor 0 open.
InputFile openStandardInput(const std::string& name);

// Reads up to `capacity` bytes into `buffer` and returns how many; 0 at the end of the file.
std::size_t readSome(const InputFile& input, char* buffer, std::size_t capacity);

}  // namespace clusterscore
