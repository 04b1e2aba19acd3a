// Parsing a converter input for tests, one membership at a time.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "names/cluster_formats.hpp"

namespace clusterscore::test_support {

// `parseClusterBatches` with a sink that takes the batches' memberships one by one.
inline InputNotes parseMemberships(InputFormat format, const ByteReader& read,
                                   const std::string& path,
                                   const std::function<void(const Membership&)>& sink,
                                   const TableRules& rules = {}) {
    return parseClusterBatches(
        format, read, path,
        [&](std::span<const Membership> batch) {
            for (const Membership& membership : batch)
                sink(membership);
        },
        rules);
}

}  // namespace clusterscore::test_support
