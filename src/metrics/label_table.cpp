#include "metrics/label_table.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace clusterscore::metrics {
namespace {

constexpr std::uint32_t kNoCode = std::numeric_limits<std::uint32_t>::max();

// A label as an unsigned offset from the side's least label, so that signed and unsigned types
// share one path and a range never overflows.
template <typename Label>
std::uint64_t offsetOf(Label label, Label least) {
    using Unsigned = std::make_unsigned_t<Label>;
    return static_cast<std::uint64_t>(static_cast<Unsigned>(label) -
                                      static_cast<Unsigned>(least));
}

template <typename Label>
LabelCodes codesByRange(std::span<const Label> labels, Label least, std::uint64_t span) {
    LabelCodes out;
    out.codes.resize(labels.size());
    std::vector<std::uint32_t> codeOf(span + 1, kNoCode);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        std::uint32_t& code = codeOf[offsetOf(labels[i], least)];
        if (code == kNoCode) code = out.count++;
        out.codes[i] = code;
    }
    return out;
}

// Open addressing on the labels' offsets, the table kept at most half full.
template <typename Label>
LabelCodes codesByHash(std::span<const Label> labels, Label least) {
    LabelCodes out;
    out.codes.resize(labels.size());
    std::vector<std::uint64_t> keys(std::size_t{1} << 16);
    std::vector<std::uint32_t> values(keys.size(), kNoCode);
    unsigned shift = 64 - 16;
    const auto slotOf = [&](std::uint64_t key) {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> shift);
    };
    const auto grow = [&] {
        std::vector<std::uint64_t> oldKeys(keys.size() * 2);
        std::vector<std::uint32_t> oldValues(keys.size() * 2, kNoCode);
        oldKeys.swap(keys);
        oldValues.swap(values);
        --shift;
        const std::size_t mask = keys.size() - 1;
        for (std::size_t s = 0; s < oldKeys.size(); ++s) {
            if (oldValues[s] == kNoCode) continue;
            std::size_t slot = slotOf(oldKeys[s]);
            while (values[slot] != kNoCode)
                slot = (slot + 1) & mask;
            keys[slot] = oldKeys[s];
            values[slot] = oldValues[s];
        }
    };
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::uint64_t key = offsetOf(labels[i], least);
        const std::size_t mask = keys.size() - 1;
        std::size_t slot = slotOf(key);
        while (values[slot] != kNoCode && keys[slot] != key)
            slot = (slot + 1) & mask;
        if (values[slot] == kNoCode) {
            keys[slot] = key;
            values[slot] = out.count++;
            out.codes[i] = values[slot];
            if (std::uint64_t{out.count} * 2 > keys.size()) grow();
            continue;
        }
        out.codes[i] = values[slot];
    }
    return out;
}

}  // namespace

template <typename Label>
LabelCodes codeLabels(std::span<const Label> labels) {
    if (labels.size() > kMaxItems) throw std::invalid_argument("more labels than 2^32");
    if (labels.empty()) return {};
    const auto [least, most] = std::minmax_element(labels.begin(), labels.end());
    const std::uint64_t span = offsetOf(*most, *least);
    // A direct array of up to twice the items, or of 2^16 entries, costs less than hashing.
    if (span < std::max<std::uint64_t>(2 * labels.size(), std::uint64_t{1} << 16))
        return codesByRange(labels, *least, span);
    return codesByHash(labels, *least);
}

template LabelCodes codeLabels(std::span<const std::int8_t>);
template LabelCodes codeLabels(std::span<const std::uint8_t>);
template LabelCodes codeLabels(std::span<const std::int16_t>);
template LabelCodes codeLabels(std::span<const std::uint16_t>);
template LabelCodes codeLabels(std::span<const std::int32_t>);
template LabelCodes codeLabels(std::span<const std::uint32_t>);
template LabelCodes codeLabels(std::span<const std::int64_t>);
template LabelCodes codeLabels(std::span<const std::uint64_t>);

ContingencyTable labelTable(const LabelCodes& reference, const LabelCodes& run) {
    if (reference.codes.size() != run.codes.size())
        throw std::invalid_argument("the two sides label different numbers of items");
    const std::size_t items = reference.codes.size();
    ContingencyTable table;
    table.items = items;
    table.referenceSizes.assign(reference.count, 0);
    table.runSizes.assign(run.count, 0);
    for (std::size_t i = 0; i < items; ++i) {
        ++table.referenceSizes[reference.codes[i]];
        ++table.runSizes[run.codes[i]];
    }
    // The run's codes in order of their reference cluster.
    std::vector<std::uint64_t> next(reference.count);
    for (std::uint32_t r = 0, from = 0; r < reference.count; ++r) {
        next[r] = from;
        from += static_cast<std::uint32_t>(table.referenceSizes[r]);
    }
    std::vector<std::uint32_t> byRow(items);
    for (std::size_t i = 0; i < items; ++i)
        byRow[next[reference.codes[i]]++] = run.codes[i];
    std::vector<std::uint32_t> counts(run.count, 0);
    std::vector<std::uint32_t> touched;
    std::size_t at = 0;
    for (std::uint32_t r = 0; r < reference.count; ++r) {
        const std::size_t end = at + table.referenceSizes[r];
        for (; at < end; ++at) {
            if (counts[byRow[at]]++ == 0) touched.push_back(byRow[at]);
        }
        for (const std::uint32_t c : touched) {
            table.cells.push_back(ContingencyCell{r, c, counts[c]});
            counts[c] = 0;
        }
        touched.clear();
    }
    return table;
}

}  // namespace clusterscore::metrics
