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
// A run is parsed once, whatever it holds, from a file, standard input or a pipe. A read listed
// twice is kept once, in the lowest-numbered cluster that lists it as the input numbers it (as
// `readNamedReads` and the scorer keep it): parsed in order, a place keeps the lower cluster as
// the repeat is met; parsed in ranges, whose own numbers do not order the input's, each repeat
// of a reference read is kept (16 bytes) until the ranges are renumbered; a read that the
// reference lacks is kept once as its bucket is sorted. Every membership is counted. Where the
// format may repeat a read (--uc), the warning of inputs/named_reads.hpp follows the run's
// notes; where it lists each read once, the notes are said and then `failOnRepeatedRead`'s
// error thrown, which reads a regular file again for the repeat's lines, on that path alone.
//
// Nothing when the reference fails (none of the run's notes said), or for a regular file whose
// places cannot tell its clusters apart (2^27 a range for 32 ranges, 2^32 - 1 in order) or whose
// reference bucket holds 2^32 reads: the caller then reads the run by `readNamedReads`. Standard
// input or a pipe cannot be read again: there those limits are an error.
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
