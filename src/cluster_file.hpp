// Reading one cluster file.
//
// A cluster file holds one cluster per line, its read identifiers written as decimal integers
// separated by single spaces. Lines end at a line feed only; a line with no token is not a
// cluster and takes no cluster index. `parsing` reads a source to its end, places every read in
// the cluster of its first occurrence (the `ReadClusterMap`) and counts the file's clusters and
// tokens, duplicates included. A token converts as `std::stoi` would (reader/token_scanner.hpp);
// a token with no digit or outside the signed 32-bit range stops the read with an
// `InputError("PATH:LINE: reason")` that quotes the token and, where the token shows a likely
// cause (a table, another tool's output, a Windows line ending, a byte-order mark), says what
// to do about it. Its 32 bits are the unsigned read identifier. Memory grows with the reads
// held, never with the length of a line or a token.
#pragma once

#include <cstdint>
#include <string>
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

// What a file held that the conversion accepts but its writer may not have meant: tokens with
// bytes after their digits, which the conversion ignores ("12abc" reads as 12, "0<TAB>A" as 0).
// A carriage return that ends a line (a Windows line ending) is not counted.
struct ParsingNotes {
    std::uint64_t tokensWithIgnoredBytes = 0;
    std::uint64_t firstLine = 0;  // the line of the first such token
    std::string firstToken;       // its first bytes
    bool firstTokenCut = false;   // whether it was longer
    std::uint32_t firstRead = 0;  // the identifier it was read as
    // What the token shows of what the file really is (a table, another tool's output) and what
    // to do about it, as an error about a bad token says it; empty when it shows nothing.
    std::string firstTokenHint;
};

// What a warning says of `notes` when a file had tokens with bytes after their digits: the
// first one quoted, what it was read as, how many there were and the hint its bytes suggest.
std::string ignoredBytesReason(const ParsingNotes& notes);

// Reads `input` to its end into `map` (whose entries, if any, came first and keep their
// clusters) and sets the file's counts; fills `notes` when given. With `sortTasks`
// (reader/placements.hpp), the map's buckets are sorted at the end as its tasks, which may run
// side by side: the same map.
void parsing(const ByteSource& input, ReadClusterMap& map, std::uint32_t& clusterCount,
             std::uint64_t& tokenCount, ParsingNotes* notes = nullptr,
             const RunTasks& sortTasks = {});

}  // namespace clusterscore
