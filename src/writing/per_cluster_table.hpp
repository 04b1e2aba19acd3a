// The per-cluster table: one row per run and cluster, for both sides.
//
// Columns, tab-separated, after a header line (`kPerClusterHeader`):
//   run       the run's name, as the report shows it
//   side      "reference" or "run"
//   cluster   the cluster's name (inputs/cluster_names.hpp)
//   size      its distinct reads
//   best      the other side's cluster sharing the most reads, the first in file order on a
//             tie; empty if it shares none
//   overlap   the reads it shares with best (0 if none)
//   partners  the other side's clusters it shares reads with
//   lacking   its reads that the other side does not list
// A run's reference rows come first, then its run rows, each side in cluster order. Summed over
// the reference rows, overlap is the sum of best overlaps behind the run's sensitivity; over
// the run rows, the one behind its precision. `writeReferenceRows` and then `writeRunRows`
// format a run's rows in blocks on up to `threads` threads and hand them to `write` in order,
// one call at a time, each block a gzip member of its own when `gzip` (io/deflater.hpp); the
// reference rows as the comparison finishes them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "comparing/run_comparison.hpp"
#include "inputs/cluster_names.hpp"

namespace clusterscore::report {

inline constexpr std::string_view kPerClusterHeader =
    "run\tside\tcluster\tsize\tbest\toverlap\tpartners\tlacking\n";

// Whether a file of this path is written gzip-compressed: it ends in ".gz".
bool compressedPath(std::string_view path);

// The header line as it starts the file.
std::string perClusterHead(bool gzip);

void writeReferenceRows(const ReferenceProgress& progress, std::string_view run,
                        const ClusterNames& referenceNames, const ClusterNames& runNames, bool gzip,
                        unsigned threads, const std::function<void(std::string_view)>& write);
void writeRunRows(const ComparisonDetail& detail, std::string_view run,
                  const ClusterNames& referenceNames, const ClusterNames& runNames, bool gzip,
                  unsigned threads, const std::function<void(std::string_view)>& write);

}  // namespace clusterscore::report
