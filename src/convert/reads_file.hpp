// Reading the read names of a FASTA or FASTQ file.
//
// `readReadNames` adds the reads of a FASTA file (`>name description`, sequence lines after it)
// or a FASTQ file (four-line records: `@name description`, sequence, `+`, qualities) to `names`
// in file order, so the first read gets number 0. Which of the two it is, the first non-empty
// line tells. A read's name is the first word after the marker (up to a space or a tab). The
// file may be gzip-compressed; a UTF-8 byte-order mark at its start is skipped. It returns the
// first read's name (empty when there is none). A name listed twice, an empty name or a malformed
// record throws `InputError("PATH:LINE: reason")`. A header line is held to the line scanner's
// bound (1 MiB, io/line_scanner.hpp); a sequence, '+' or quality line, which is skipped, not
// kept, may be up to `kLongestSequenceLine` bytes (1 GiB), longer than any read and most
// chromosomes, so that endless input without a line feed still ends in an error.
#pragma once

#include <cstdint>
#include <string>

#include "io/byte_source.hpp"
#include "names/read_names.hpp"

namespace clusterscore {

constexpr std::uint64_t kLongestSequenceLine = std::uint64_t{1} << 30;

std::string readReadNames(const ByteReader& read, const std::string& path, ReadNames& names);

}  // namespace clusterscore
