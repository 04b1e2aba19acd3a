#include "convert/read_ids_file.hpp"

#include "io/escape.hpp"
#include "io/file_error.hpp"
#include "io/line_scanner.hpp"
#include "names/cluster_formats.hpp"

namespace clusterscore {

std::string readEarlierReadIds(const ByteReader& read, const std::string& path, ReadNames& names) {
    LineScanner lines(read, path);
    std::string first;
    std::string expected;
    const auto fail = [&](const std::string& what) {
        throw InputError(path, lines.number(), what);
    };
    while (lines.next()) {
        const std::string_view line = lines.line();
        if (line.empty()) continue;
        const std::size_t tab = line.find('\t');
        const auto number = static_cast<std::uint32_t>(names.size());
        expected = identifierText(number);
        if (tab == std::string_view::npos || line.substr(0, tab) != expected) {
            fail("expected \"" + expected + "<TAB>NAME\", as in a read_ids.tsv that " +
                 "clusterscore-convert wrote, found " + quoteBytes(line));
        }
        const std::string_view name = withoutTrailingCarriageReturns(line.substr(tab + 1));
        if (name.empty()) fail("empty read name");
        const Fingerprint key = fingerprintOf(name);
        if (const auto known = names.find(key)) {
            fail("read " + quoteBytes(name) + " listed twice (first as read number " +
                 identifierText(*known) + ")");
        }
        names.add(name, key);
        if (number == 0) first = name;
    }
    return first;
}

}  // namespace clusterscore
