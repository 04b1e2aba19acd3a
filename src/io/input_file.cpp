/*
 * Opens a path or standard input as an owned descriptor, reads it in order, and checks at the end
 * that a regular file was read whole. Opening records the size, modification time and starting
 * offset; each successful read adds to a byte count; the read that meets the end compares these
 * with a fresh fstat. A caller that stops before that read gets no such check.
 */
#include "io/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "io/file_error.hpp"
#include "system/descriptors.hpp"
#include "system/file_times.hpp"

namespace clusterscore {

// The source is left with descriptor -1, so its destructor closes nothing and each descriptor
// keeps one owner. The counters move along, so reading and the end check can go on from the new
// object.
InputFile::InputFile(InputFile&& other) noexcept
    : path(std::move(other.path)),
      fd(std::exchange(other.fd, -1)),
      regular(other.regular),
      openedSize(other.openedSize),
      openedSeconds(other.openedSeconds),
      openedNanoseconds(other.openedNanoseconds),
      startOffset(other.startOffset),
      bytesRead(other.bytesRead) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    // Without this test, self-assignment would close the descriptor and then keep its number.
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        path = std::move(other.path);
        fd = std::exchange(other.fd, -1);
        regular = other.regular;
        openedSize = other.openedSize;
        openedSeconds = other.openedSeconds;
        openedNanoseconds = other.openedNanoseconds;
        startOffset = other.startOffset;
        bytesRead = other.bytesRead;
    }
    return *this;
}

namespace {

// Needs `file.fd` set already, since the offset is asked of the descriptor itself. Pipes and other
// non-regular inputs get offset 0.
void noteShape(InputFile& file, const struct stat& status) {
    file.regular = S_ISREG(status.st_mode);
    file.openedSize = static_cast<std::uint64_t>(status.st_size);
    // Standard input may be a file that an earlier command has read part of.
    const off_t offset = file.regular ? ::lseek(file.fd, 0, SEEK_CUR) : 0;
    file.startOffset = offset > 0 ? static_cast<std::uint64_t>(offset) : 0;
    const FileTime modified = modificationTime(status);
    file.openedSeconds = modified.seconds;
    file.openedNanoseconds = modified.nanoseconds;
}

// At the end of a regular file: throws when it is not the file that was opened.
void checkUnchanged(const InputFile& file) {
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) throw inputSystemError(file.path, errno);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    // The time is compared as well as the size, to catch a rewrite that leaves the length the
    // same.
    const bool sameTime =
        modificationTime(status) == FileTime{file.openedSeconds, file.openedNanoseconds};
    if (size != file.openedSize || !sameTime) {
        throw InputError(file.path, "the file changed while it was read (" +
                                        std::to_string(file.openedSize) + " bytes when opened, " +
                                        std::to_string(size) +
                                        " now): read it again once it is complete");
    }
    // With 100 bytes at opening and a start at offset 40, reading 60 passes, while reading 50
    // reports an end after 90 of 100. An opened size of 0 is exempt, as such a file may still
    // yield data.
    if (file.openedSize != 0 && file.startOffset + file.bytesRead != file.openedSize) {
        throw InputError(file.path, "the file ended after " +
                                        std::to_string(file.startOffset + file.bytesRead) +
                                        " of its " + std::to_string(file.openedSize) +
                                        " bytes: was it cut while it was read?");
    }
}

}  // namespace

InputFile::~InputFile() {
    if (fd >= 0) ::close(fd);
}

InputFile openFile(const std::string& path) {
    InputFile file;
    file.path = path;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) throw inputSystemError(path, errno);
    struct stat status {};
    // From here on a throw also closes the descriptor, through the destructor of `file`.
    if (::fstat(file.fd, &status) != 0) throw inputSystemError(path, errno);
    // A directory opens fine but only fails at the first read; say so before anything is read.
    if (S_ISDIR(status.st_mode)) throw inputSystemError(path, EISDIR);
    if (S_ISREG(status.st_mode)) adviseSequentialReading(file.fd);
    noteShape(file, status);
    return file;
}

InputFile openStandardInput(const std::string& name) {
    InputFile file;
    file.path = name;
    // The duplicate shares its file offset with descriptor 0, so the recorded start is where
    // standard input stands now, and reading here advances descriptor 0 too.
    file.fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (file.fd < 0) throw inputSystemError(name, errno);
    struct stat status {};
    // A failed fstat is not an error here: `regular` stays false, and the input is read without
    // the end check.
    if (::fstat(file.fd, &status) == 0) {
        if (S_ISDIR(status.st_mode)) throw inputSystemError(name, EISDIR);
        noteShape(file, status);
    }
    return file;
}

std::size_t readSome(InputFile& input, char* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t got = ::read(input.fd, buffer, capacity);
        if (got > 0) {
            input.bytesRead += static_cast<std::uint64_t>(got);
            return static_cast<std::size_t>(got);
        }
        if (got == 0) {
            // A read of zero bytes also returns 0, so only a request with room for data counts as
            // meeting the end.
            if (input.regular && capacity > 0) checkUnchanged(input);
            return 0;
        }
        if (errno != EINTR) throw inputSystemError(input.path, errno);
    }
}

}  // namespace clusterscore
