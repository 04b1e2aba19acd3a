#include "io/file_ranges.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "io/file_error.hpp"
#include "system/file_times.hpp"
#include "util/large_buffer.hpp"

namespace clusterscore {

namespace {

constexpr std::size_t kBounceBytes = std::size_t{1} << 18;
constexpr std::size_t kPageBytes = 4096;

// Reads up to `count` bytes at `offset`, retrying when interrupted; 0 at the end of the file.
std::size_t readAt(const InputFile& file, char* buffer, std::size_t count, std::uint64_t offset) {
    for (;;) {
        const ssize_t got = ::pread(file.fd, buffer, count, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw inputSystemError(file.path, errno);
    }
}

}  // namespace

std::optional<FileRanges> FileRanges::open(const std::string& path) {
    // Looked at before it is opened: opening a named pipe would wait for its writer, and
    // closing it again would leave the writer with no reader.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    std::shared_ptr<InputFile> file;
    try {
        file = std::make_shared<InputFile>(openFile(path));
    } catch (const InputError&) {
        return std::nullopt;
    }
    if (!file->regular || file->startOffset != 0) return std::nullopt;
    char magic[2];
    if (readAt(*file, magic, sizeof magic, 0) == sizeof magic && magic[0] == '\x1f' &&
        magic[1] == '\x8b') {
        return std::nullopt;
    }
    return FileRanges(std::move(file));
}

std::vector<std::uint64_t> FileRanges::cutsAfterLineFeeds(std::size_t parts) const {
    const std::uint64_t total = size();
    std::vector<std::uint64_t> ends;
    std::uint64_t last = 0;
    char block[1 << 16];
    for (std::size_t i = 1; i < parts; ++i) {
        // Just after the first line feed from the byte before the even cut on: an even cut
        // that falls just after a line feed stays where it is.
        const std::uint64_t even = total / parts * i + total % parts * i / parts;
        std::uint64_t at = std::max(last, even == 0 ? 0 : even - 1);
        std::uint64_t cut = total;
        while (at < total) {
            const std::size_t got =
                readAt(*file_, block, std::min<std::uint64_t>(sizeof block, total - at), at);
            if (got == 0) break;
            const auto* feed = static_cast<const char*>(std::memchr(block, '\n', got));
            if (feed != nullptr) {
                cut = at + static_cast<std::uint64_t>(feed - block) + 1;
                break;
            }
            at += got;
        }
        if (cut >= total) break;
        ends.push_back(cut);
        last = cut;
    }
    ends.push_back(total);
    return ends;
}

ByteReader FileRanges::reader(std::uint64_t begin, std::uint64_t end) const {
    // The kernel copies into a page-aligned buffer several times faster than to where a reader
    // may want the bytes (a line scanner's buffer, past the partial line it keeps), so the bytes
    // come through a buffer of the reader's own, unless the reader wants them at a page
    // boundary, as a line scanner mostly does (io/line_scanner.hpp).
    struct Reading {
        std::shared_ptr<const InputFile> file;
        std::uint64_t at;
        std::uint64_t end;
        LargeArray<char> bounce{kBounceBytes};  // page-aligned: a large array of a page or more
        std::size_t start = 0;                  // unread bytes are bounce[start, stop)
        std::size_t stop = 0;

        // Up to `capacity` bytes of the range into `into`; 0 at its end. A file that ends
        // before the range does was cut while it was read.
        std::size_t readInto(char* into, std::size_t capacity) {
            const auto wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(capacity, end - at));
            if (wanted == 0) return 0;
            const std::size_t got = readAt(*file, into, wanted, at);
            if (got == 0) {
                throw InputError(file->path, "the file ended after " + std::to_string(at) +
                                                 " of its " + std::to_string(file->openedSize) +
                                                 " bytes: was it cut while it was read?");
            }
            at += got;
            return got;
        }
    };
    auto reading = std::make_shared<Reading>(Reading{file_, begin, end});
    return [reading](char* buffer, std::size_t capacity) {
        Reading& r = *reading;
        const bool aligned = reinterpret_cast<std::uintptr_t>(buffer) % kPageBytes == 0;
        if (r.start == r.stop && aligned && capacity >= kPageBytes)
            return r.readInto(buffer, capacity);
        if (r.start == r.stop) {
            r.start = 0;
            r.stop = r.readInto(r.bounce.data(), kBounceBytes);
        }
        const std::size_t count = std::min(capacity, r.stop - r.start);
        std::memcpy(buffer, r.bounce.data() + r.start, count);
        r.start += count;
        return count;
    };
}

bool FileRanges::unchanged() const {
    struct stat status {};
    if (::fstat(file_->fd, &status) != 0) return false;
    return static_cast<std::uint64_t>(status.st_size) == file_->openedSize &&
           modificationTime(status) == FileTime{file_->openedSeconds, file_->openedNanoseconds};
}

}  // namespace clusterscore
