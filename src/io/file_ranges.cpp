#include "io/file_ranges.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "io/file_error.hpp"

namespace clusterscore {

namespace {

constexpr std::size_t kBounceBytes = std::size_t{1} << 18;
constexpr std::size_t kPageBytes = 4096;
constexpr std::align_val_t kPage{kPageBytes};

struct PageAligned {
    void operator()(char* bytes) const { ::operator delete[](bytes, kPage); }
};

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
        std::unique_ptr<char[], PageAligned> bounce{
            static_cast<char*>(::operator new[](kBounceBytes, kPage))};
        std::size_t start = 0;  // unread bytes are bounce[start, stop)
        std::size_t stop = 0;

        [[noreturn]] void fileEnded() const {
            throw InputError(file->path, "the file ended after " + std::to_string(at) + " of its " +
                                             std::to_string(file->openedSize) +
                                             " bytes: was it cut while it was read?");
        }
    };
    auto reading = std::make_shared<Reading>(Reading{file_, begin, end});
    return [reading](char* buffer, std::size_t capacity) {
        Reading& r = *reading;
        const bool aligned = reinterpret_cast<std::uintptr_t>(buffer) % kPageBytes == 0;
        if (r.start == r.stop && aligned && capacity >= kPageBytes) {
            const auto wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(capacity, r.end - r.at));
            if (wanted == 0) return std::size_t{0};
            const std::size_t got = readAt(*r.file, buffer, wanted, r.at);
            if (got == 0) r.fileEnded();
            r.at += got;
            return got;
        }
        if (r.start == r.stop) {
            const auto wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(kBounceBytes, r.end - r.at));
            if (wanted == 0) return std::size_t{0};
            const std::size_t got = readAt(*r.file, r.bounce.get(), wanted, r.at);
            if (got == 0) r.fileEnded();
            r.at += got;
            r.start = 0;
            r.stop = got;
        }
        const std::size_t count = std::min(capacity, r.stop - r.start);
        std::memcpy(buffer, r.bounce.get() + r.start, count);
        r.start += count;
        return count;
    };
}

bool FileRanges::unchanged() const {
    struct stat status {};
    if (::fstat(file_->fd, &status) != 0) return false;
    return static_cast<std::uint64_t>(status.st_size) == file_->openedSize &&
           status.st_mtim.tv_sec == file_->openedSeconds &&
           status.st_mtim.tv_nsec == file_->openedNanoseconds;
}

}  // namespace clusterscore
