// The first read of a run that the reference lacks, named on the run's summary line.
//
// The report knows a run's reads by their fingerprints alone, so the name of a read outside the
// reference comes from the run's file, read again only for a run that has such reads, and only
// up to the first of them: most reads are passed over on a probe of a 2 MiB filter of the
// outside reads' fingerprints (comparing/fingerprint_filter.hpp). `firstOutsideName` gives, for a
// run that names its reads, the first such read in the run's file order, as the converter names
// it. A large table that was parsed in ranges is searched only in the first of those ranges that
// holds such a read, which its placing told (placing/placed_run.hpp), cut again into `threads`
// ranges side by side, each up to its first such read, the earliest taken; a table parsed in
// order is searched from its start in ranges side by side (from 1 MiB, on two threads or more);
// other formats and gzip in order, up to the read. A cluster file's read is named by its
// identifier's unsigned decimal text, and the one named is the lowest identifier outside the
// reference, as for a run's lacking reads (comparing/lacking_reads.hpp): `lowestOutsideIdentifier`
// scans a cluster file's tokens again for it when it was read by name, each converted as the
// scorer converts it, and looked up by its text only below the lowest found and past the filter
// (`lowestOutsidePosition` looks so at labels held in memory, inputs/label_reads.hpp). A
// run read from standard input or a pipe cannot be read again: its summary leaves the name out, as
// it does where the file changed since it was read or cannot be read now. Whatever the threads, the
// name is the same. Cost, only for a run with such reads: a large table parsed in ranges reads
// again at most one of its 2 x threads ranges; a run read in order (on one thread, CD-HIT, --uc,
// gzip) may take up to one more parse of its file, up to its first such read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "comparing/search_again.hpp"
#include "inputs/input.hpp"
#include "inputs/label_reads.hpp"
#include "inputs/named_parse.hpp"
#include "inputs/named_reads.hpp"
#include "io/shared_progress.hpp"

namespace clusterscore::report {

// Reads of a run that the reference lacks, by the top byte of their fingerprints, each sorted.
using OutsideReads = std::array<std::vector<NamedRead>, 256>;

OutsideReads outsideReads(const NamedReads& reference, const NamedReads& run);

// Where the run was parsed in ranges, `parsedBy` is how its file was cut and `range` the first
// range that holds one of `outside`; null to search the whole file, in ranges from `splitFrom`
// bytes on (tests pass a small one). Empty where no name is had.
std::string firstOutsideName(const Input& run, const TableRules& table, const OutsideReads& outside,
                             const RangePlan* parsedBy, std::size_t range, SharedProgress& progress,
                             unsigned threads, const RunTasks& tasks,
                             std::uint64_t splitFrom = kSplitSearchFrom);

// The lowest identifier of the cluster file `run` whose decimal text names one of `outside`,
// its tokens scanned again, a file from `splitFrom` bytes on in `threads` ranges side by side as
// the tasks of `tasks` (in turn when empty); nothing where none is had.
std::optional<std::uint32_t> lowestOutsideIdentifier(const Input& run, const OutsideReads& outside,
                                                     SharedProgress& progress, unsigned threads,
                                                     const RunTasks& tasks,
                                                     std::uint64_t splitFrom = kSplitSearchFrom);

// The same for labels held in memory, whose reads are named by their positions.
std::optional<std::uint32_t> lowestOutsidePosition(const LabelInput& run,
                                                   const OutsideReads& outside);

}  // namespace clusterscore::report
