/*
 * Opens a file and feeds its bytes through the decompressing reader.
 */
#include "input_source.hpp"

#include <memory>

#include "compressed_input.hpp"

namespace clusterscore {

ByteReader openInputReader(const std::string& path) {
    auto file = std::make_shared<InputFile>(openInput(path));
    // Copies of the reader share one file and its position.
    ByteReader raw = [file](char* buffer, std::size_t capacity) {
        return readSome(*file, buffer, capacity);
    };
    return decompressingReader(std::move(raw), path);
}

}  // namespace clusterscore
