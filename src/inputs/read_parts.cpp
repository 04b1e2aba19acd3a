/*
 * Parses one input into parts, trying the parse in ranges first and falling back to a single
 * in-order parse, into one part, when that gives nothing.
 */
#include "inputs/read_parts.hpp"

#include <optional>
#include <utility>

namespace clusterscore::report {

std::vector<Part> parseParts(const Input& input, const TableRules& table, ThreadPool& pool,
                             unsigned priority, std::uint64_t splitFrom, SharedProgress& progress,
                             const NoteSink& note, bool keepClusterNames, unsigned groups,
                             InputTally& out) {
    std::optional<RangesParsed<Part>> ranged = parseInRanges<Part>(
        input, table, pool, priority, splitFrom, progress, note, keepClusterNames,
        [&](std::size_t, std::size_t) { return Part(groups); }, out);
    std::vector<Part> parts;
    if (!ranged) {
        parts.push_back(
            parseInOrder(input, table, progress, note, keepClusterNames, Part(groups), out));
        return parts;
    }
    parts = std::move(ranged->sinks);
    // Sinks and cluster maps share the range's index, so part r must take map r: another range's
    // map would give its reads the wrong clusters.
    for (std::size_t r = 0; r < parts.size(); ++r)
        parts[r].clusterOf = std::move(ranged->clusterOf[r]);
    return parts;
}

}  // namespace clusterscore::report
