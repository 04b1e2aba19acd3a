// A byte source over text held in memory, handed out as a file would be read.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "io/byte_source.hpp"

namespace clusterscore::test_support {

// A byte source over `text` that hands out at most `step` bytes per call. Copies of it share
// one position, as copies of a reader of one file would.
inline ByteReader textReader(std::string text, std::size_t step = 1 << 16) {
    auto data = std::make_shared<const std::string>(std::move(text));
    auto offset = std::make_shared<std::size_t>(0);
    return [data, offset, step](char* buffer, std::size_t capacity) {
        const std::size_t take = std::min({step, capacity, data->size() - *offset});
        std::memcpy(buffer, data->data() + *offset, take);
        *offset += take;
        return take;
    };
}

}  // namespace clusterscore::test_support
