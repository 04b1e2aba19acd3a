/*
 * Looks formats up by exact, case-sensitive name and lays out the help text, both by walking
 * `formatEntries`, so table order decides the order of the help.
 */
#include "names/format_table.hpp"

#include <algorithm>

namespace clusterscore {

namespace {

// The width of the help's column of "NAME:FILE", and the indent before it.
constexpr std::size_t kHelpIndent = 2;
constexpr std::size_t kHelpColumn = 16;

}  // namespace

const FormatEntry* formatEntryNamed(std::string_view name, bool clusterFiles) {
    for (const FormatEntry& entry : formatEntries(clusterFiles)) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

std::optional<InputFormat> formatNamed(std::string_view name) {
    // The cluster files' entry has no format, so leaving it out makes an empty result mean just an
    // unknown name.
    const FormatEntry* entry = formatEntryNamed(name, false);
    return entry ? entry->format : std::nullopt;
}

std::string formatsHelp(bool clusterFiles) {
    std::string help;
    for (const FormatEntry& entry : formatEntries(clusterFiles)) {
        std::string typed = std::string(kHelpIndent, ' ') + std::string(entry.name) + ":FILE";
        // Pads to column 18, or by one space when the name is too long for that, so name and help
        // never touch.
        typed.resize(std::max(kHelpIndent + kHelpColumn, typed.size() + 1), ' ');
        std::string_view lines = entry.help;
        for (bool first = true;; first = false) {
            const std::size_t end = lines.find('\n');
            help += first ? typed : std::string(kHelpIndent + kHelpColumn, ' ');
            help += lines.substr(0, end);
            help += '\n';
            if (end == std::string_view::npos) break;
            lines.remove_prefix(end + 1);
        }
    }
    return help;
}

}  // namespace clusterscore
