// Text parsed by the scorer's cluster file reader as if it came from a file "test.txt".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cluster_file.hpp"
#include "support/text_input.hpp"

namespace clusterscore::test_support {

struct ParsedText {
    ReadClusterMap map;
    std::uint32_t clusterCount = 0;
    std::uint64_t tokenCount = 0;
};

inline ParsedText parseText(std::string_view text, std::size_t step = 1 << 16) {
    ParsedText parsed;
    parsing(ByteSource{"test.txt", textReader(std::string(text), step)}, parsed.map,
            parsed.clusterCount, parsed.tokenCount);
    return parsed;
}

}  // namespace clusterscore::test_support
