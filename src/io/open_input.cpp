#include "io/open_input.hpp"

#include <memory>
#include <utility>

#include "io/gzip.hpp"
#include "io/input_file.hpp"

namespace clusterscore {

namespace {

// Looks for the gzip magic at the first read, not at opening, so that opening reads nothing.
struct LazyDecompressingReader {
    std::shared_ptr<InputFile> file;
    std::shared_ptr<ByteReader> content = std::make_shared<ByteReader>();

    std::size_t operator()(char* buffer, std::size_t capacity) const {
        if (!*content) {
            ByteReader raw = [file = file](char* to, std::size_t room) {
                return readSome(*file, to, room);
            };
            *content = decompressingReader(std::move(raw), file->path);
        }
        return (*content)(buffer, capacity);
    }
};

}  // namespace

ByteSource openInput(const std::string& path) {
    if (path == kStandardInputPath) {
        auto input = std::make_shared<InputFile>(openStandardInput(kStandardInputName));
        return ByteSource{kStandardInputName, LazyDecompressingReader{std::move(input)}};
    }
    auto file = std::make_shared<InputFile>(openFile(path));
    return ByteSource{path, LazyDecompressingReader{std::move(file)}};
}

}  // namespace clusterscore
