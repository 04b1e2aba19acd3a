// Looking inside the reader's results, for tests: one token's conversion on its own, and one
// read's cluster in a map.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "cluster_file.hpp"
#include "reader/token_scanner.hpp"

namespace clusterscore::test_support {

// Converts `token` as the reader converts a token of a cluster file.
inline TokenValue convertToken(std::string_view token) {
    TokenScanner scanner;
    for (const char c : token)
        scanner.step(c);
    return scanner.result();
}

// The cluster of `read`, if the map holds it.
inline std::optional<std::uint32_t> findCluster(const ReadClusterMap& map, std::uint32_t read) {
    const std::uint64_t key = mixRead(read);
    // The spans are in key order: find the first whose last key is not below the one sought.
    const auto span = std::partition_point(
        map.spans.begin(), map.spans.end(),
        [key](const EntrySpan& s) { return (s.data[s.size - 1] >> 32) < key; });
    if (span == map.spans.end()) return std::nullopt;
    const std::uint64_t* const found =
        std::lower_bound(span->data, span->data + span->size, key << 32);
    if (found == span->data + span->size || (*found >> 32) != key) return std::nullopt;
    return entryCluster(*found);
}

}  // namespace clusterscore::test_support
