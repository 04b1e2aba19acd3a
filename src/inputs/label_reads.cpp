#include "inputs/label_reads.hpp"

#include <bit>
#include <limits>
#include <string_view>
#include <vector>

#include "io/file_error.hpp"
#include "reader/read_buckets.hpp"

namespace clusterscore::report {

namespace {

// Cluster numbers by label, in order of first appearance: an open-addressing table that
// doubles when half full.
class LabelNumbers {
  public:
    std::uint32_t of(std::int64_t label) {
        if (2 * (labels_.size() + 1) > slots_.size()) grow();
        std::size_t at = slotOf(label);
        while (slots_[at] != kEmpty) {
            if (labels_[slots_[at]] == label) return slots_[at];
            at = (at + 1) & (slots_.size() - 1);
        }
        slots_[at] = static_cast<std::uint32_t>(labels_.size());
        labels_.push_back(label);
        return slots_[at];
    }
    // The labels by cluster number.
    const std::vector<std::int64_t>& labels() const { return labels_; }

  private:
    static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();

    std::size_t slotOf(std::int64_t label) const {
        const std::uint64_t mixed = static_cast<std::uint64_t>(label) * 0x9E3779B97F4A7C15u;
        return static_cast<std::size_t>(mixed >> (64 - std::countr_zero(slots_.size())));
    }
    void grow() {
        slots_.assign(std::max<std::size_t>(64, 2 * slots_.size()), kEmpty);
        for (std::uint32_t c = 0; c < labels_.size(); ++c) {
            std::size_t at = slotOf(labels_[c]);
            while (slots_[at] != kEmpty)
                at = (at + 1) & (slots_.size() - 1);
            slots_[at] = c;
        }
    }

    std::vector<std::uint32_t> slots_;
    std::vector<std::int64_t> labels_;
};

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
        placed.clusterNames =
            ClusterNames::held(std::vector<std::string_view>(texts.begin(), texts.end()));
    }
    return placed;
}

}  // namespace clusterscore::report
