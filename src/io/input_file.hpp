// An input file opened for sequential reading.
//
// `openFile` opens `path` read-only; a path that cannot be opened, or is a directory, throws
// `InputError("PATH: reason")` at once, before anything is read. `readSome` reads the next bytes
// with read(2), retrying when interrupted; a failed read throws `InputError("PATH: reason")`.
// A regular file is checked when its end is reached: one that ends short of the size it had
// when opened, or whose size or modification time changed meanwhile (cut, rewritten or grown
// by another program while it was read), throws `InputError("PATH: ...")` instead of passing as
// complete. Files whose size the system gives as 0 but that hold data (as under /proc) are
// read as they come. The file is closed when its `InputFile` is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace clusterscore {

struct InputFile {
    std::string path;
    int fd = -1;
    // For a regular file: its size and modification time when opened, and the bytes read.
    bool regular = false;
    std::uint64_t openedSize = 0;
    std::int64_t openedSeconds = 0;
    std::int64_t openedNanoseconds = 0;
    std::uint64_t startOffset = 0;  // where reading began (standard input may be part read)
    std::uint64_t bytesRead = 0;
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
std::size_t readSome(InputFile& input, char* buffer, std::size_t capacity);

}  // namespace clusterscore
