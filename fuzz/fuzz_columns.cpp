// libFuzzer target for reading truth tables by the columns that --columns picks.
//
// Byte 0 of an input picks the size of the pieces the table is handed over in (1 to
// 2^(b % 12) bytes); the first line after it is the READ,LABEL of --columns, the rest the
// table. The table is read twice, whole and in pieces: both readings must give the same
// memberships or the same error, and an error's message must be one line of printable ASCII.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "io/file_error.hpp"
#include "names/cluster_formats.hpp"

namespace {

using namespace clusterscore;

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "finding: %s\n", what.c_str());
    std::abort();
}

ByteReader piecesOf(std::string_view text, std::size_t piece) {
    return [text, piece, offset = std::size_t{0}](char* buffer, std::size_t capacity) mutable {
        const std::size_t take = std::min({piece, capacity, text.size() - offset});
        std::memcpy(buffer, text.data() + offset, take);
        offset += take;
        return take;
    };
}

// The memberships as text, or the error.
std::string readAs(std::string_view table, const TableRules& rules, std::size_t piece) {
    std::string read;
    try {
        parseClusterBatches(
            InputFormat::truth, piecesOf(table, piece), "in",
            [&](std::span<const Membership> batch) {
                for (const Membership& membership : batch) {
                    if (membership.read.empty()) finding("an empty read name");
                    read.append(membership.cluster).append(1, '\0').append(membership.read);
                    read += '\n';
                }
            },
            rules);
    } catch (const InputError& error) {
        const std::string message = error.what();
        for (const unsigned char c : message) {
            if (c < 0x20 || c >= 0x7f) finding("a message with byte " + std::to_string(c));
        }
        return "error: " + message;
    }
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + (std::size_t{data[0]} % (std::size_t{1} << (data[0] % 12)));
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return 0;
    const std::string_view wanted = text.substr(0, end);
    const std::size_t comma = wanted.find(',');
    if (comma == std::string_view::npos || comma == 0 || comma + 1 == wanted.size()) return 0;
    TableRules rules;
    rules.readColumn = wanted.substr(0, comma);
    rules.labelColumn = wanted.substr(comma + 1);
    const std::string_view table = text.substr(end + 1);
    if (readAs(table, rules, table.size() + 1) != readAs(table, rules, piece)) {
        finding("the reading depends on the piece size " + std::to_string(piece));
    }
    return 0;
}
