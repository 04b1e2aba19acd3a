// Reading one cluster file.
//
// A cluster file holds one cluster per line, its read identifiers written as decimal integers
// separated by single spaces. Lines end at a line feed only; a line with no token is not a
// cluster and takes no cluster index. `parsing` reads a source to its end, places every read in
// the cluster of its first occurrence (the `ReadClusterMap`) and counts the file's clusters and
// tokens, duplicates included. A token converts as `std::stoi` would (reader/token_scanner.hpp);
// a token with no digit or outside the signed 32-bit range stops the read with an
// `InputError("PATH:LINE: reason")` that quotes the token. Its 32 bits are the unsigned read
// identifier. Memory grows with the reads held, never with the length of a line or a token.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "io/byte_source.hpp"
#include "reader/placements.hpp"

namespace clusterscore {

// Read identifier -> cluster index of its first occurrence in its file: the placements sorted
// by mixed identifier (reader/placements.hpp), which `forEachPlacement` visits.
using ReadClusterMap = SortedPlacements;

// Cuts `text` at every `delimiter`. Neighbouring delimiters give an empty piece, a leading one an
// empty first piece; a trailing delimiter adds no piece and an empty text gives none.
std::vector<std::string_view> split(std::string_view text, char delimiter);

// Reads `input` to its end into `map` (whose entries, if any, came first and keep their
// clusters) and sets the file's counts.
void parsing(const ByteSource& input, ReadClusterMap& map, std::uint32_t& clusterCount,
             std::uint64_t& tokenCount);

}  // namespace clusterscore
