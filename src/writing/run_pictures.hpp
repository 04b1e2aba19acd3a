// What the report page draws of one run: few numbers, whatever the size of the input.
//
// `picturesOf` takes them from a run's comparison (comparing/run_comparison.hpp):
//   bins     recovery by reference cluster size: the clusters of sizes [from, to], to = 2 from
//            - 1 (1, 2-3, 4-7, ...), how many there are, and the sum of overlap / size over
//            them, overlap being a cluster's reads shared with its best run cluster, as in the
//            per-cluster table
//   largest  the `kDrawnClusters` largest reference clusters (the first in file order among
//            equals), each with the run clusters its reads went to, the most reads first (the
//            first in file order among equals), the `kDrawnParts` first by name and the rest
//            summed, and its lacking reads: those that the run does not list
//   merging  the `kDrawnClusters` run clusters that hold reads of the most reference clusters,
//            two at least (the first in file order among equals), each with the reference
//            clusters of its reads in the same way, and its lacking reads: those that the
//            reference does not list
// Names are cut in the middle to `kDrawnNameBytes` bytes (at UTF-8 characters' starts), so that
// the page's size has a bound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "comparing/run_comparison.hpp"
#include "inputs/cluster_names.hpp"

namespace clusterscore::report {

inline constexpr std::size_t kDrawnClusters = 20;
inline constexpr std::size_t kDrawnParts = 8;
inline constexpr std::size_t kDrawnNameBytes = 80;

struct SizeBin {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::uint64_t clusters = 0;
    double recovered = 0;  // the sum of overlap / size
};

struct ClusterPart {
    std::string cluster;  // the other side's
    std::uint64_t reads = 0;
};

struct ClusterBar {
    std::string cluster;
    std::uint64_t size = 0;      // distinct reads
    std::uint32_t partners = 0;  // the other side's clusters sharing reads with it
    std::vector<ClusterPart> parts;
    std::uint64_t otherReads = 0;  // in the partners not drawn
    std::uint64_t lacking = 0;     // its reads that the other side does not list
};

struct RunPictures {
    std::vector<SizeBin> bins;  // only bins that hold clusters, smallest first
    std::vector<ClusterBar> largest;
    std::vector<ClusterBar> merging;
    std::uint64_t mergingClusters = 0;  // run clusters holding reads of two or more
};

RunPictures picturesOf(const ComparisonDetail& detail, const ClusterNames& referenceNames,
                       const ClusterNames& runNames);

// `name` cut to `bytes` bytes in the middle, its start and its end kept at characters' starts
// with "…" between them, since names that differ often differ at the end (a path's file name,
// a run's number); as it is when it fits.
std::string cutInMiddle(const std::string& name, std::size_t bytes);

// `name` cut in the middle to kDrawnNameBytes bytes.
std::string drawnName(const std::string& name);

}  // namespace clusterscore::report
