// One input of the report read by its reads' names, as fingerprints sorted for a merge join.
//
// `readNamedReads` parses an input by the converter's rules (names/cluster_formats.hpp:
// headers, byte-order marks, comments, --columns and every error as clusterscore-convert has
// them), or a cluster file as the scorer reads it, each read then named by its identifier's
// unsigned decimal text. Each read is known by 96 bits of its name's fingerprint
// (util/fingerprint.hpp): two of n distinct names would be taken for one only with a chance of
// about n^2 / 2^97 (below 10^-15 at 10^7 names), which is not detected. Clusters are numbered
// in order of their first member, as the converter numbers them. The reads are sorted, in 256
// buckets by the top byte of their fingerprints, as tasks of a pool of threads that inputs read
// side by side share (util/thread_pool.hpp), each input's at its own priority, with no table of
// names shared between them; memory is 16 bytes a membership. A read listed twice is kept once, in
// the lowest-numbered cluster that lists it, which is where the scorer places it in the converter's
// output, and a named input says so in a warning (`repeatedReadsWarning`); where the format lists
// each read once (all but --uc and cluster files), the repeat is an error (`failOnRepeatedRead`).
//
// A table (mmseqs, truth, truth-rev) in a regular, uncompressed file of at least `splitFrom`
// bytes is parsed as tasks of the pool (of two threads or more), in as many ranges of the file cut
// just after a line feed: the first range by the header rules, the others as data, with
// --columns given by name picked by the positions that the header line gives them. The result is
// the one that reading it in order gives: clusters numbered by their first member in the file,
// the same names, notes and counts; a range that fails, or a first range without a data line,
// has the file read again in order, which gives the error, with its line, as it stands. Other
// inputs (CD-HIT, --uc, cluster files, gzip, pipes, standard input, smaller files) are read in
// order. Tests pass a small `splitFrom` to take the split path on small files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "inputs/cluster_names.hpp"
#include "inputs/identifier_reads.hpp"
#include "inputs/input.hpp"
#include "inputs/label_reads.hpp"
#include "inputs/named_parse.hpp"
#include "inputs/named_read.hpp"
#include "names/clustering.hpp"
#include "util/thread_pool.hpp"

namespace clusterscore::report {

struct NamedReads : InputTally {
    std::string name;                                 // as the report shows it
    std::array<std::vector<NamedRead>, 256> buckets;  // by the top byte of `high`, each sorted
    std::uint64_t reads = 0;                          // distinct
};

// Smaller files keep the reading in order, which the fuzz targets and most tests take: at 0.5 to
// 1 GB/s, one this size is parsed in a tenth of a second or less, so splitting it saves little.
constexpr std::uint64_t kSplitInputFrom = std::uint64_t{64} << 20;

// With `keepClusterNames`, a named input's clusters keep their names (inputs/cluster_names.hpp).
// The pool's batches of lower `priority` are served first (util/thread_pool.hpp).
NamedReads readNamedReads(const Input& input, const TableRules& table, ThreadPool& pool,
                          unsigned priority, SharedProgress& progress, const NoteSink& note,
                          bool keepClusterNames = false, std::uint64_t splitFrom = kSplitInputFrom);

// Labels held in memory (inputs/label_reads.hpp), each read named by its position's text, as a
// cluster file's reads are by their identifiers'; with `keepClusterNames`, clusters are named by
// their labels.
NamedReads readNamedReads(const LabelInput& input, ThreadPool& pool, unsigned priority,
                          bool keepClusterNames = false);

// Whether `input` can be read again: a regular file, not standard input or a pipe.
bool rereadable(const Input& input);

// The error for a named input that lists a read twice where its format lists each read once.
// Its one parse knows the repeat, not its lines: a regular file is read again, on this path
// alone, by the converter's builder, whose error names the line of the first repeat in the file
// and the line of its read's first listing; standard input or a pipe, which cannot be read
// again, gets an error that says so. Throws InputError, always.
[[noreturn]] void failOnRepeatedRead(const Input& input, const TableRules& table);

// The warning for a named input that repeats `repeats` memberships of reads already listed.
std::string repeatedReadsWarning(const std::string& name, std::uint64_t repeats);

// The same on a pool of `threads` threads of its own.
NamedReads readNamedReads(const Input& input, const TableRules& table, unsigned threads,
                          SharedProgress& progress, const NoteSink& note,
                          bool keepClusterNames = false, std::uint64_t splitFrom = kSplitInputFrom);

}  // namespace clusterscore::report
