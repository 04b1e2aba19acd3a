// Scoring one run against the reference: the report's row for it.
//
// `compareRun` joins the two inputs' reads (placements by identifier, reader/placement_join.hpp,
// or fingerprints of names, report/named_reads.hpp, each in sorted order) twice: once to
// count each reference cluster's reads that the run holds, once to file the run clusters of
// those reads under their reference cluster, so that each reference cluster's row of the
// contingency table is counted on its own, in one array of the run's clusters. From the rows
// come the best overlaps, and so clusterscore's sensitivity, precision and F-measure by its
// own functions (comparison.hpp), the split and merged clusters, and the contingency table of
// the standard metrics (metrics/scores.hpp): the reference's distinct reads, each in its first
// cluster, a reference read that the run lacks being a run cluster of its own and a run read
// that the reference lacks left out. Memory: 4 bytes a shared read, 8 a cluster of either side
// and the table's cells.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "metrics/scores.hpp"
#include "report/named_reads.hpp"
#include "report/placed_input.hpp"

namespace clusterscore::report {

struct RunRow {
    std::string run;
    std::uint64_t reads = 0;  // memberships listed
    std::uint64_t clusters = 0;
    std::uint64_t lacks = 0;   // reference reads the run does not list
    std::uint64_t extra = 0;   // run reads the reference does not list
    std::uint64_t shared = 0;  // reads both list
    float sensitivity = 0;
    float precision = 0;
    float fMeasure = 0;
    metrics::Scores metrics;
    std::uint64_t split = 0;
    std::uint64_t merged = 0;
};

// The reference's cluster sizes in distinct reads, which every run's comparison needs.
std::vector<std::uint64_t> clusterSizes(const PlacedInput& input);
std::vector<std::uint64_t> clusterSizes(const NamedReads& input);

// Cluster files compared by identifier, and inputs compared by their reads' names.
RunRow compareRun(const PlacedInput& reference, const std::vector<std::uint64_t>& referenceSizes,
                  const PlacedInput& run, unsigned metricThreads);
RunRow compareRun(const NamedReads& reference, const std::vector<std::uint64_t>& referenceSizes,
                  const NamedReads& run, unsigned metricThreads);

}  // namespace clusterscore::report
