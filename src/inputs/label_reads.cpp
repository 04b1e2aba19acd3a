/*
 * Builds from an array of labels the same structure that a cluster file gives. The mask and the
 * size are checked first, then one pass gives each present read its position as identifier and its
 * label's number, and the buckets are sorted into placements at the end. Names are made last, and
 * only on request.
 */
#include "inputs/label_reads.hpp"

#include <bit>
#include <limits>
#include <string_view>
#include <vector>

#include "io/file_error.hpp"
#include "reader/read_buckets.hpp"
#include "util/label_numbers.hpp"

namespace clusterscore::report {

namespace {

// Reads are identifiers of 32 bits, and the clusters' count one too.
constexpr std::uint64_t kMostReads = std::numeric_limits<std::uint32_t>::max();

}  // namespace

IdentifierReads readLabels(const LabelInput& input, bool keepClusterNames,
                           const RunTasks& sortTasks) {
    const std::span<const std::int64_t> labels = input.labels;
    if (!input.present.empty() && input.present.size() != labels.size()) {
        throw InputError(input.name, "a mask of " + std::to_string(input.present.size()) +
                                         " reads for " + std::to_string(labels.size()) +
                                         " labels; the mask marks each label's read");
    }
    // Past this check, the narrowing of `i` below loses nothing, and the clusters, at most one a
    // read, fit 32 bits too.
    if (labels.size() > kMostReads) {
        throw InputError(input.name, std::to_string(labels.size()) + " labels, more than the " +
                                         std::to_string(kMostReads) +
                                         " reads that 32-bit identifiers tell apart");
    }
    IdentifierReads placed;
    placed.name = input.name;
    LabelNumbers numbers;
    ReadBuckets buckets;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Absent reads are skipped before their label is numbered, so a label with no present read
        // makes no cluster. Labels 5, 3, 5, 9 with 9 as `missing` give clusters 0, 1, 0: three
        // reads in two clusters.
        if (!input.present.empty() && input.present[i] == 0) continue;
        if (input.missing && labels[i] == *input.missing) continue;
        buckets.add(mixRead(static_cast<std::uint32_t>(i)), numbers.of(labels[i]));
        ++placed.memberships;
    }
    placed.placements = buckets.finish(sortTasks);
    placed.clusters = static_cast<std::uint32_t>(numbers.labels().size());
    placed.counts.reads = placed.placements.size;
    placed.counts.clusters = placed.clusters;
    if (keepClusterNames) {
        std::vector<std::string> texts;
        texts.reserve(numbers.labels().size());
        for (const std::int64_t label : numbers.labels())
            texts.push_back(std::to_string(label));
        // The views point into `texts`, which must live until `held` has copied them.
        placed.clusterNames =
            ClusterNames::held(std::vector<std::string_view>(texts.begin(), texts.end()));
    }
    return placed;
}

}  // namespace clusterscore::report
