// The first reference read that a run lacks, named on the run's summary line.
//
// The report knows the reference's reads by their fingerprints alone, so a lacking read's name
// comes from the reference's file. For a run that lacks reads, `lackingBits` marks the
// reference reads that it lacks, a bit each by their positions in the reference's buckets
// (placing/reference_index.hpp), from the run's places or by a merge of the sorted buckets: one
// pass over them, made only for a run that lacks reads. `firstLackingNames` then names, for each
// run so marked, the first read in the reference's file order that it lacks: the reference's
// first read when the run lacks it (a header of words that the header detection does not know
// is read so), or else by reading the reference's file again, in order, up to the first read
// that every such run lacks, which it stops at; a large table in ranges side by side, each
// range up to its own first such reads, of which each run takes the earliest. Most reads are
// passed over on a probe of a 2 MiB filter of the lacking reads' fingerprints. A reference that
// cannot be read again (standard input, a pipe) or that is a cluster file gives no name that way:
// the summary then leaves it out. `lowestLackingIdentifier`, for cluster files compared by
// identifier, gives the lowest identifier of the reference that the run lacks, by one merge of
// their placements.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cluster_file.hpp"
#include "comparing/search_again.hpp"
#include "inputs/input.hpp"
#include "inputs/named_reads.hpp"
#include "io/shared_progress.hpp"
#include "placing/placed_run.hpp"

namespace clusterscore::report {

// Bit p is set where the run lacks reference read p; empty for a run that lacks none.
using LackingBits = std::vector<std::uint64_t>;

LackingBits lackingBits(const PlacedRun& run);
LackingBits lackingBits(const NamedReads& reference, const NamedReads& run);

// By run, the name of the first reference read that its bits mark, or empty. A table of
// `splitFrom` bytes or more is read in `threads` ranges, as the tasks of `tasks` (in turn when
// empty), each up to the first read of each run that it holds; tests pass a small `splitFrom`.
std::vector<std::string> firstLackingNames(const Input& referenceInput, const TableRules& table,
                                           const NamedReads& reference,
                                           const std::vector<LackingBits>& runs,
                                           SharedProgress& progress, unsigned threads,
                                           const RunTasks& tasks,
                                           std::uint64_t splitFrom = kSplitSearchFrom);

std::optional<std::uint32_t> lowestLackingIdentifier(const ReadClusterMap& reference,
                                                     const ReadClusterMap& run);

}  // namespace clusterscore::report
