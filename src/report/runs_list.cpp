/*
 * Reads the list line by line, dropping blank and comment lines and keeping each remaining line's
 * own number.
 */
#include "report/runs_list.hpp"

#include <string_view>

#include "io/line_scanner.hpp"
#include "io/open_input.hpp"

namespace clusterscore::report {

std::vector<ListedRun> readRunsList(const std::string& path) {
    const ByteSource source = openInput(path);
    LineScanner lines(source.read, source.name);
    std::vector<ListedRun> runs;
    while (lines.next()) {
        std::string_view line = lines.line();
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;
        // `first` exists here, so the last non-blank does too: two spaces, "a b" and a tab give
        // substr(2, 3).
        line = line.substr(first, line.find_last_not_of(" \t") + 1 - first);
        runs.push_back({std::string(line), lines.number()});
    }
    return runs;
}

}  // namespace clusterscore::report
