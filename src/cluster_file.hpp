// Reading one cluster file.
//
// A cluster file holds one cluster per line, its read identifiers written as decimal integers
// separated by single spaces. Lines end at a line feed only; a line with no token is not a
// cluster and takes no cluster index. `parsing` reads a file from its current position to its
// end, places every read in the cluster of its first occurrence (the `ReadClusterMap`) and counts
// the file's clusters and tokens, duplicates included. A token converts as `std::stoi` would:
// leading white space skipped, one optional sign, decimal digits, the rest of the token ignored;
// a token with no digit or outside the signed 32-bit range stops the read with an `InputError`
// that names the file, the line and the token. Its 32 bits are the unsigned read identifier.
// Input is read sequentially, so pipes work, and gzip-compressed input is inflated as it is
// read; memory grows with the reads held, never with the length of a line or a token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "large_buffer.hpp"

namespace clusterscore {

// A problem with an input file, worded for the user: "PATH: reason" or "PATH:LINE: reason".
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Read identifier -> cluster index of its first occurrence.
//
// Each entry is (mix << 32 | cluster), where the mix is a bijection of the identifier
// (`mixRead`). The entries are sorted by mix and stored as spans that, laid end to end, form one
// sorted sequence with each identifier once. Sorting by the mix instead of the identifier spreads
// dense and scattered identifiers alike over the radix buckets the reader sorts in, and two maps
// sorted the same way are joined by one linear merge.
struct EntrySpan {
    const std::uint64_t* data;
    std::size_t size;
};
struct ReadClusterMap {
    std::vector<EntrySpan> spans;
    std::vector<LargeArray<std::uint64_t>> storage;  // the memory the spans point into
    std::size_t size = 0;                            // entries in all spans
};

// A bijection of the 32-bit identifiers (multiplication by an odd constant) and its inverse.
constexpr std::uint32_t kReadMix = 0x9E3779B1u;
constexpr std::uint32_t kReadUnmix = 0x0E8B2F51u;  // kReadMix * kReadUnmix == 1 (mod 2^32)
static_assert(kReadMix * kReadUnmix == 1u);
constexpr std::uint32_t mixRead(std::uint32_t read) {
    return read * kReadMix;
}
constexpr std::uint32_t unmixRead(std::uint32_t mixed) {
    return mixed * kReadUnmix;
}
constexpr std::uint32_t entryRead(std::uint64_t entry) {
    return unmixRead(static_cast<std::uint32_t>(entry >> 32));
}
constexpr std::uint32_t entryCluster(std::uint64_t entry) {
    return static_cast<std::uint32_t>(entry);
}

// The cluster of `read`, if the map holds it.
std::optional<std::uint32_t> findCluster(const ReadClusterMap& map, std::uint32_t read);

// Calls `visit(read, cluster)` for every entry, in the map's own order.
template <typename Visit>
void forEachPlacement(const ReadClusterMap& map, Visit visit) {
    for (const EntrySpan& span : map.spans) {
        for (std::size_t i = 0; i < span.size; ++i) {
            visit(entryRead(span.data[i]), entryCluster(span.data[i]));
        }
    }
}

// Cuts `text` at every `delimiter`. Neighbouring delimiters give an empty piece, a leading one an
// empty first piece; a trailing delimiter adds no piece and an empty text gives none.
std::vector<std::string_view> split(std::string_view text, char delimiter);

enum class TokenStatus { ok, noDigits, outOfRange };
struct TokenValue {
    TokenStatus status;
    std::uint32_t read;  // valid when status is ok
};
// Converts one token by the rules above.
TokenValue convertToken(std::string_view token);

// Fills `buffer` with up to `capacity` bytes and returns how many; 0 means end of input.
// Throws `InputError` when the input cannot be read.
using ByteReader = std::function<std::size_t(char* buffer, std::size_t capacity)>;

// An input file opened for sequential reading; closes itself.
struct InputFile {
    std::string path;
    int fd = -1;
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    ~InputFile();
};

// Opens `path` for reading; a path that cannot be opened or is a directory throws `InputError`.
InputFile openInput(const std::string& path);

// Reads up to `capacity` bytes of `input` into `buffer` and returns how many; 0 at its end.
// A failed read throws `InputError`.
std::size_t readSome(const InputFile& input, char* buffer, std::size_t capacity);

// Reads `input` to its end into `map` (which it only adds to) and sets the file's counts. A
// gzip-compressed file (first bytes 1f 8b) is inflated on the fly.
void parsing(InputFile& input, ReadClusterMap& map, std::uint32_t& clusterCount,
             std::uint64_t& tokenCount);

// The same over any byte source; `name` stands for the file in error messages.
void parsing(const ByteReader& read, std::string_view name, ReadClusterMap& map,
             std::uint32_t& clusterCount, std::uint64_t& tokenCount);

// Quotes `bytes` for an error message: printable ASCII as is, everything else escaped, and long
// texts cut with "..." so that a hostile file cannot flood or drive the terminal.
std::string quoteForMessage(std::string_view bytes, bool truncated = false);

// `text` with every byte that is not printable ASCII written as \xHH, for messages that hold
// names as the user gave them (a file name may hold any byte but '/' and NUL).
std::string printableText(std::string_view text);

}  // namespace clusterscore
