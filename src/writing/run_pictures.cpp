/*
 * Reduces one run's comparison to the few numbers that are drawn: a bin per size class, and two
 * short lists of bars. picturesOf fills the bins first, then the largest reference clusters, then
 * the merging run clusters; firstBy chooses the clusters of both lists, fillParts shares out a
 * bar's reads, and drawnName bounds each name. The bars of the reference clusters need the cells
 * of one cluster to lie together from firstCellOf on, while those of the run clusters take the
 * cells in any order.
 */
#include "writing/run_pictures.hpp"

#include <algorithm>
#include <bit>
#include <numeric>
#include <utility>

#include "util/utf8_text.hpp"

namespace clusterscore::report {

namespace {

// The `limit` indices of [0, count) that come first by `before`, in that order.
template <typename Before>
std::vector<std::uint32_t> firstBy(std::uint32_t count, std::size_t limit, Before before) {
    // `chosen` stays sorted and no longer than `limit`, so most late indices cost one comparison
    // with its last entry. `limit` must be at least 1, since a full list's back() is read. With
    // limit 2 and sizes 5, 9, 7, largest first, it goes [0], [1, 0], [1, 2].
    std::vector<std::uint32_t> chosen;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (chosen.size() == limit && !before(i, chosen.back())) continue;
        chosen.insert(std::upper_bound(chosen.begin(), chosen.end(), i, before), i);
        if (chosen.size() > limit) chosen.pop_back();
    }
    return chosen;
}

// The parts of a bar from (other cluster, reads) pairs: the most reads first, then the lowest
// cluster; the first kDrawnParts named, the rest summed.
void fillParts(std::vector<std::pair<std::uint32_t, std::uint64_t>> shares,
               const ClusterNames& otherNames, ClusterBar& bar) {
    std::sort(shares.begin(), shares.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    // Counts all partners, also those beyond the drawn parts: of 10 shares, 8 become parts, 2 are
    // summed in otherReads, and partners is 10.
    bar.partners = static_cast<std::uint32_t>(shares.size());
    for (std::size_t i = 0; i < shares.size(); ++i) {
        if (i < kDrawnParts) {
            bar.parts.push_back(
                ClusterPart{drawnName(otherNames.of(shares[i].first)), shares[i].second});
        } else {
            bar.otherReads += shares[i].second;
        }
    }
}

}  // namespace

std::string cutInMiddle(const std::string& name, std::size_t bytes) {
    if (name.size() <= bytes) return name;
    // Whether a cut at `at` would fall inside a well-formed UTF-8 character; bytes that are
    // not UTF-8 are cut where they fall.
    const auto splits = [&](std::size_t at) {
        // A UTF-8 character has at most four bytes, so one that spans the cut starts at most three
        // before it.
        for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
            if (utf8SequenceLength(name, at - back) > back) return true;
        }
        return false;
    };
    // The head gets the odd byte. A cut inside a character moves the head's end back and the
    // tail's start on, so neither part grows: with 80 bytes and a three-byte character at 39, the
    // head ends at 39 instead of 40. The ellipsis comes on top, three bytes in UTF-8.
    std::size_t headEnd = bytes - bytes / 2;
    while (headEnd > 0 && splits(headEnd))
        --headEnd;
    std::size_t tailStart = name.size() - bytes / 2;
    while (tailStart < name.size() && splits(tailStart))
        ++tailStart;
    return name.substr(0, headEnd) + "\u2026" + name.substr(tailStart);
}

std::string drawnName(const std::string& name) {
    return cutInMiddle(name, kDrawnNameBytes);
}

RunPictures picturesOf(const ComparisonDetail& detail, const ClusterNames& referenceNames,
                       const ClusterNames& runNames) {
    RunPictures pictures;
    const std::uint32_t rows = detail.referenceClusters();
    const std::uint32_t columns = detail.runClusters();

    std::vector<SizeBin> bins(65);
    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint64_t size = detail.referenceSizes[r];
        // An empty cluster has no bin: its bit width of 0 would give an index below zero, and its
        // size would divide by zero.
        if (size == 0) continue;
        // Bin b holds the sizes of bit width b + 1: size 5 has width 3 and goes to bin 2, sizes 4
        // to 7.
        SizeBin& bin = bins[std::bit_width(size) - 1];
        ++bin.clusters;
        bin.recovered +=
            static_cast<double>(sharedReadsOf(detail.referenceBest[r])) / static_cast<double>(size);
    }
    for (std::size_t b = 0; b < bins.size(); ++b) {
        if (bins[b].clusters == 0) continue;
        bins[b].from = std::uint64_t{1} << b;
        // In this order no step passes 64 bits, even in bin 63, where `to` is the largest 64-bit
        // value.
        bins[b].to = (bins[b].from - 1) * 2 + 1;
        pictures.bins.push_back(bins[b]);
    }

    const std::vector<std::uint32_t> largest =
        firstBy(rows, kDrawnClusters, [&](std::uint32_t a, std::uint32_t b) {
            const std::uint64_t x = detail.referenceSizes[a], y = detail.referenceSizes[b];
            return x != y ? x > y : a < b;
        });
    for (const std::uint32_t r : largest) {
        // Empty clusters get into the list when fewer than kDrawnClusters hold reads.
        if (detail.referenceSizes[r] == 0) continue;
        std::vector<std::pair<std::uint32_t, std::uint64_t>> shares;
        for (std::size_t i = detail.firstCellOf(r);
             i < detail.cells.size() && detail.cells[i].reference == r; ++i) {
            // An index of `columns` or above is no run cluster and has no name to draw.
            if (detail.cells[i].run < columns)
                shares.emplace_back(detail.cells[i].run, detail.cells[i].count);
        }
        ClusterBar bar;
        bar.cluster = drawnName(referenceNames.of(r));
        bar.size = detail.referenceSizes[r];
        bar.lacking = detail.reference(r).lacking;
        fillParts(std::move(shares), runNames, bar);
        pictures.largest.push_back(std::move(bar));
    }

    // Counts all of them, not just the ones drawn below.
    for (const RunColumn& column : detail.columns)
        pictures.mergingClusters += column.rowsReached >= 2;
    std::vector<std::uint32_t> merging =
        firstBy(columns, kDrawnClusters, [&](std::uint32_t a, std::uint32_t b) {
            const std::uint32_t x = detail.columns[a].rowsReached,
                                y = detail.columns[b].rowsReached;
            return x != y ? x > y : a < b;
        });
    // firstBy fills up its list with clusters that reach fewer than two. They sort last, so they
    // displace no merging cluster.
    std::erase_if(merging, [&](std::uint32_t c) { return detail.columns[c].rowsReached < 2; });
    // Their cells, in one pass over the table.
    std::vector<std::vector<std::pair<std::uint32_t, std::uint64_t>>> shares(merging.size());
    // Maps a run cluster to its place in `merging`, with UINT8_MAX for one that is not drawn, so
    // that each cell takes a lookup instead of a search.
    std::vector<std::uint8_t> slot(columns, UINT8_MAX);  // kDrawnClusters < 255
    for (std::size_t i = 0; i < merging.size(); ++i)
        slot[merging[i]] = static_cast<std::uint8_t>(i);
    for (const metrics::ContingencyCell& cell : detail.cells) {
        if (cell.run < columns && slot[cell.run] != UINT8_MAX)
            shares[slot[cell.run]].emplace_back(cell.reference, cell.count);
    }
    for (std::size_t i = 0; i < merging.size(); ++i) {
        const std::uint32_t c = merging[i];
        ClusterBar bar;
        bar.cluster = drawnName(runNames.of(c));
        bar.size = detail.runSizes[c];
        bar.lacking = detail.run(c).lacking;
        fillParts(std::move(shares[i]), referenceNames, bar);
        pictures.merging.push_back(std::move(bar));
    }
    return pictures;
}

}  // namespace clusterscore::report
