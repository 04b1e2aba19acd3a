// The reads that a reads file gives a report call (--reads): every read that its inputs may
// name.
//
// `readReadsSet` reads a FASTA or FASTQ file, gzip-compressed or not, by the converter's rules
// (names/reads_file.hpp: the first word of each header, without the suffixes that `drop`
// names), and keeps each read as its name's fingerprint (96 bits, inputs/named_read.hpp), in 256
// buckets by its top byte, each sorted, on up to `threads` threads (forEachTask,
// util/thread_pool.hpp): 16 bytes a read. A name listed twice is the converter's error, found by
// reading the file again (only then) with the converter's table of names, which names its line;
// a malformed record or an empty name is the reader's error, as the converter has it. A file of
// no reads is an `InputError` too.
//
// `readsOutside` counts the reads of an input's sorted buckets (each read once) that the set
// lacks, by one merge of each bucket. `failOnReadOutside` throws, for an input that names reads
// the set lacks, the converter's error for the first of them in file order: "PATH:LINE: read
// "x" is not in the reads file FILE", with CD-HIT's hint on names cut short, by reading the
// input again up to it (inputs/named_parse.hpp's rules, `table` as the call read it). Where
// the input cannot be read again (standard input, a pipe), or is no file that names its reads
// (a cluster file, labels), the error, at `place`, counts those reads without naming one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "inputs/input.hpp"
#include "inputs/named_read.hpp"
#include "io/shared_progress.hpp"
#include "names/cluster_formats.hpp"

namespace clusterscore::report {

using ReadBuckets = std::array<std::vector<NamedRead>, 256>;

struct ReadsSet {
    std::string path;  // as given, as the errors name it
    std::string name;  // as the messages show it ("standard input" for "-")
    ReadBuckets buckets;
    std::uint64_t reads = 0;
};

ReadsSet readReadsSet(const std::string& path, NameSuffixes drop, unsigned threads,
                      SharedProgress& progress);

std::uint64_t readsOutside(const ReadsSet& set, const ReadBuckets& buckets);

// `input` is null for labels, whose reads no file names; `outside` is readsOutside's count.
[[noreturn]] void failOnReadOutside(const Input* input, const std::string& place,
                                    const TableRules& table, const ReadsSet& set,
                                    std::uint64_t outside, SharedProgress& progress);

}  // namespace clusterscore::report
