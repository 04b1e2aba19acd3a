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
    const std::uint32_t key = mixRead(read);
    const EntryDecoder decoder(map);
    const auto keyAt = [&](const EntrySpan& span, std::size_t i) {
        return decoder.key(span, span.data + i * decoder.entryBytes);
    };
    // The spans are in key order: find the first whose last key is not below the one sought.
    const auto span = std::partition_point(
        map.spans.begin(), map.spans.end(),
        [&](const EntrySpan& s) { return s.size == 0 || keyAt(s, s.size - 1) < key; });
    if (span == map.spans.end()) return std::nullopt;
    std::size_t low = 0;
    std::size_t high = span->size;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (keyAt(*span, middle) < key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low == span->size || keyAt(*span, low) != key) return std::nullopt;
    return decoder.cluster(span->data + low * decoder.entryBytes);
}

}  // namespace clusterscore::test_support
