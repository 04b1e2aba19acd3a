// Test helpers that feed text to the reader as if it came from a file.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "cluster_file.hpp"

namespace clusterscore::test_support {

// A byte source over `text` that hands out at most `step` bytes per call.
inline ByteReader textReader(std::string text, std::size_t step = 1 << 20) {
    return [text = std::move(text), step, offset = std::size_t{0}](char* buffer,
                                                                   std::size_t capacity) mutable {
        const std::size_t take = std::min({step, capacity, text.size() - offset});
        std::memcpy(buffer, text.data() + offset, take);
        offset += take;
        return take;
    };
}

struct ParsedText {
    ReadClusterMap map;
    std::uint32_t clusterCount = 0;
    std::uint64_t tokenCount = 0;
};

inline ParsedText parseText(std::string_view text, std::size_t step = 1 << 20) {
    ParsedText parsed;
    parsing(textReader(std::string(text), step), "test.txt", parsed.map, parsed.clusterCount,
            parsed.tokenCount);
    return parsed;
}

}  // namespace clusterscore::test_support
