/*
 * Looks up one read's name by scanning a read_ids.tsv from the top, holding no table of names.
 */
#include "convert/numbered_name.hpp"

#include <string_view>

#include "io/file_error.hpp"
#include "io/line_scanner.hpp"
#include "io/open_input.hpp"
#include "util/identifier_text.hpp"

namespace clusterscore {

// The tab in `wanted` ends the number, so 1 cannot match the line of 12; the caller syncs the file
// first, so that buffered lines are found.
std::string nameNumbered(const std::string& path, std::uint32_t number) {
    const std::string wanted = identifierText(number) + '\t';
    try {
        const ByteSource source = openInput(path);
        LineScanner lines(source.read, source.name);
        while (lines.next()) {
            const std::string_view line = lines.line();
            if (line.starts_with(wanted)) return std::string(line.substr(wanted.size()));
        }
    } catch (const InputError&) {
        // Nothing to name: the summary then leaves the name out.
    }
    // Reached by both a missing identifier and a caught `InputError`, which callers cannot tell
    // apart.
    return {};
}

}  // namespace clusterscore
