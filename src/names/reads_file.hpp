// Reading the read names of a FASTA or FASTQ file: the reads file of clusterscore-convert and
// clusterscore-report (--reads).
//
// `forEachReadName` gives `each` the reads of a FASTA file (`>name description`, sequence lines
// after it) or a FASTQ file (four-line records: `@name description`, sequence, `+`, qualities)
// in file order, each with its header's line. Which of the two it is, the first non-empty line
// tells. A read's name is the first word after the marker (up to a space or a tab), without the
// suffixes that `drop` names (names/cluster_formats.hpp). The file may be gzip-compressed; a
// UTF-8 byte-order mark at its start is skipped. It returns the first read's name (empty when
// there is none). An empty name or a malformed record throws `InputError("PATH:LINE: reason")`;
// so may `each`, by `readNameError`. A header line is held to the line scanner's bound (1 MiB,
// io/line_scanner.hpp); a sequence, '+' or quality line, which is skipped, not kept, may be up
// to `kLongestSequenceLine` bytes (1 GiB), longer than any read and most chromosomes, so that
// endless input without a line feed still ends in an error.
//
// `readReadNames` adds the names to `names` in file order, so the first read gets number 0; a
// name listed twice throws `InputError` naming the line and the first listing's number.
// `notInReadsFile` words the error of an input's read that the reads file lacks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "io/byte_source.hpp"
#include "names/cluster_formats.hpp"
#include "names/read_names.hpp"

namespace clusterscore {

constexpr std::uint64_t kLongestSequenceLine = std::uint64_t{1} << 30;

using ReadNameSink = std::function<void(std::string_view name, std::uint64_t line)>;

std::string forEachReadName(const ByteReader& read, const std::string& path, NameSuffixes drop,
                            const ReadNameSink& each);

std::string readReadNames(const ByteReader& read, const std::string& path, ReadNames& names,
                          NameSuffixes drop = {});

// Why an input's read `read` is refused where a reads file `readsPath` gives the reads: it is
// not in it; for a format that cuts names, with the hint that the cut may be the cause.
std::string notInReadsFile(std::string_view read, const std::string& readsPath, InputFormat format);

// The error of a name listed twice in a reads file, at `line`, first as read number `first`.
[[noreturn]] void failListedTwice(const std::string& path, std::uint64_t line,
                                  std::string_view name, std::uint64_t first);

}  // namespace clusterscore
