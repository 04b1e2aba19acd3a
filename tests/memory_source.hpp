// A byte source over a string, for tests: hands out at most `chunk` bytes per call.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "cluster_file.hpp"

namespace clusterscore {

inline ByteReader memorySource(std::string bytes, std::size_t chunk = 1 << 16) {
    auto data = std::make_shared<std::string>(std::move(bytes));
    auto position = std::make_shared<std::size_t>(0);
    return [data, position, chunk](char* buffer, std::size_t capacity) {
        const std::size_t n = std::min({capacity, chunk, data->size() - *position});
        std::memcpy(buffer, data->data() + *position, n);
        *position += n;
        return n;
    };
}

}  // namespace clusterscore
