#include "io/open_input.hpp"

#include <atomic>
#include <memory>
#include <utility>

#include "io/gzip.hpp"
#include "io/input_file.hpp"

namespace clusterscore {

namespace {

// What the first read showed of the input: whether it is a regular file read as it is, and
// then its size. Written by the reading thread, read by any.
struct Shape {
    std::atomic<std::uint64_t> plainSize{0};
};

// Looks for the gzip magic at the first read, not at opening, so that opening reads nothing.
struct LazyDecompressingReader {
    std::shared_ptr<InputFile> file;
    std::shared_ptr<Shape> shape;
    std::shared_ptr<ByteReader> content = std::make_shared<ByteReader>();

    std::size_t operator()(char* buffer, std::size_t capacity) const {
        if (!*content) {
            // The first bytes that the inflater peeks at tell whether the content is the file's.
            ByteReader raw = [file = file, shape = shape, first = true](char* to,
                                                                        std::size_t room) mutable {
                const std::size_t got = readSome(*file, to, room);
                if (first && got > 0) {
                    first = false;
                    const bool gzip = got >= 2 && to[0] == '\x1f' && to[1] == '\x8b';
                    if (file->regular && !gzip) {
                        shape->plainSize.store(file->openedSize - file->startOffset,
                                               std::memory_order_relaxed);
                    }
                }
                return got;
            };
            *content = decompressingReader(std::move(raw), file->path);
        }
        return (*content)(buffer, capacity);
    }
};

ByteSource sourceOf(std::string name, std::shared_ptr<InputFile> file) {
    auto shape = std::make_shared<Shape>();
    ByteSource source{std::move(name), LazyDecompressingReader{std::move(file), shape}};
    source.knownSize = [shape] { return shape->plainSize.load(std::memory_order_relaxed); };
    return source;
}

}  // namespace

ByteSource openInput(const std::string& path) {
    if (path == kStandardInputPath) {
        return sourceOf(kStandardInputName,
                        std::make_shared<InputFile>(openStandardInput(kStandardInputName)));
    }
    return sourceOf(path, std::make_shared<InputFile>(openFile(path)));
}

}  // namespace clusterscore
