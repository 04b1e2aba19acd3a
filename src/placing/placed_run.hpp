// A named run's reads placed among the reference's, for a join that needs no sorted copy of the
// run.
//
// `placeNamedReads` parses a run that names its reads as inputs/named_reads.hpp reads it (the
// same rules, ranges, counts, cluster numbers and names, notes and errors), keeping each read's
// fingerprint and cluster in blocks by bucket (the fingerprint's top byte), and then places the
// reads bucket by bucket, a task of the pool each, among the reference's reads of that bucket
// (placing/reference_index.hpp), which stay in the caches while they are: `at[p]` is 0 where the
// run lacks reference read p, or else 1 + the run's cluster of it. A bucket's places are its own,
// so that no two tasks write one. The run's reads that the reference lacks are kept aside in
// buckets, each sorted, so that each is counted once.
//
// A large table is parsed in ranges side by side (inputs/named_parse.hpp), in two waves of as
// many ranges as the pool has threads, and each wave is placed before the next is parsed, so
// that only half the file's reads are held at once. Its ranges' reads are placed under cluster
// numbers of their range's own, told apart by the range in the top bits of a place, and
// renumbered as the input numbers them once every range is parsed. Memory: 4 bytes a reference
// read, 16 a read of the wave being placed and 16 a read that the reference lacks, where
// sorting the run took 16 bytes a read twice over.
//
// Nothing when the run is not a regular file (standard input, a pipe), which could not be read
// twice, or when it lists a read twice, or when a range numbers more clusters than its places can
// tell apart (2^27 for 32 ranges): the caller then reads the run by `readNamedReads`, whose notes
// and errors tell of the repeat, and none of the notes of the attempt is said.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "inputs/named_reads.hpp"
#include "placing/reference_index.hpp"
#include "util/large_buffer.hpp"
#include "util/thread_pool.hpp"

namespace clusterscore::report {

struct PlacedRun : InputTally {
    std::string name;                               // as the report shows it
    LargeArray<std::uint32_t> at;                   // by reference read: 0, or 1 + its cluster
    std::array<std::vector<NamedRead>, 256> extra;  // reads the reference lacks, as buckets
    std::uint64_t reads = 0;                        // distinct
    // Parsed in ranges: how the file was cut, and the first range that holds a read of `extra`.
    std::optional<RangePlan> plan;
    std::size_t firstExtraRange = 0;
};

// Waits for the reference's index and returns it; null when the reference failed.
using AwaitReference = std::function<const ReferenceIndex*()>;

// `input` names its reads (it has a format). Its first wave is parsed while the reference may
// still be read, on the threads that the reference leaves idle (the pool's priorities), and
// `reference` is first called when that wave is to be placed; when it gives no index, nothing.
std::optional<PlacedRun> placeNamedReads(const Input& input, const TableRules& table,
                                         ThreadPool& pool, unsigned priority,
                                         SharedProgress& progress, const NoteSink& note,
                                         bool keepClusterNames, const AwaitReference& reference,
                                         std::uint64_t splitFrom = kSplitInputFrom);
// The same on a reference already indexed.
std::optional<PlacedRun> placeNamedReads(const Input& input, const TableRules& table,
                                         ThreadPool& pool, unsigned priority,
                                         SharedProgress& progress, const NoteSink& note,
                                         bool keepClusterNames, const ReferenceIndex& reference,
                                         std::uint64_t splitFrom = kSplitInputFrom);

}  // namespace clusterscore::report
