#include "convert/read_ids_file.hpp"

#include <vector>

#include "io/escape.hpp"
#include "io/file_error.hpp"
#include "io/line_scanner.hpp"
#include "names/cluster_formats.hpp"

namespace clusterscore {

namespace {

// Lines waiting for their names' numbers: up to this many are looked up together, their table
// entries fetched first, so that the memory latencies of a batch overlap.
constexpr std::size_t kBatch = 64;

struct Pending {
    std::string_view name;  // valid until the scanner refills
    Fingerprint key;
    std::uint32_t number;
    std::uint64_t line;
};

}  // namespace

std::string readEarlierReadIds(const ByteReader& read, const std::string& path, ReadNames& names) {
    LineScanner lines(read, path);
    std::string first;
    char expected[kIdentifierBytes];
    std::vector<Pending> pending;
    pending.reserve(kBatch);
    const auto fail = [&](std::uint64_t line, const std::string& what) {
        throw InputError(path, line, what);
    };
    // Numbers the pending names in order; a name numbered already is listed twice.
    const auto flush = [&] {
        for (const Pending& name : pending)
            names.prefetch(name.key);
        for (const Pending& name : pending) {
            const std::uint32_t number = names.add(name.name, name.key);
            if (number != name.number) {
                fail(name.line, "read " + quoteBytes(name.name) +
                                    " listed twice (first as read number " +
                                    identifierText(number) + ")");
            }
        }
        pending.clear();
    };
    lines.beforeRefill(flush);
    while (lines.next()) {
        const std::string_view line = lines.line();
        if (line.empty()) continue;
        const std::size_t tab = line.find('\t');
        const auto number = static_cast<std::uint32_t>(names.size() + pending.size());
        const std::string_view written(expected, writeIdentifier(expected, number) - expected);
        if (tab == std::string_view::npos || line.substr(0, tab) != written) {
            flush();
            fail(lines.number(), "expected \"" + std::string(written) +
                                     "<TAB>NAME\", as in a read_ids.tsv that clusterscore-convert "
                                     "wrote, found " +
                                     quoteBytes(line));
        }
        const std::string_view name = withoutTrailingCarriageReturns(line.substr(tab + 1));
        if (name.empty()) {
            flush();
            fail(lines.number(), "empty read name");
        }
        if (number == 0) first = name;
        pending.push_back(Pending{name, fingerprintOf(name), number, lines.number()});
        if (pending.size() == kBatch) flush();
    }
    flush();
    return first;
}

}  // namespace clusterscore
