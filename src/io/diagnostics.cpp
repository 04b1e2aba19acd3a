/*
 * Builds the line in memory, escaping the message but not the program's name, and succeeds only
 * when both fwrite and the flush do.
 */
#include "io/diagnostics.hpp"

#include <cstdio>
#include <string>

#include "io/escape.hpp"

namespace clusterscore {

bool printDiagnostic(std::string_view program, std::string_view message) {
    std::string line(program);
    line += ": ";
    line += printableText(message);
    line += '\n';
    const bool written = std::fwrite(line.data(), 1, line.size(), stderr) == line.size();
    // The flush stands first so that it runs even after a short write.
    return std::fflush(stderr) == 0 && written;
}

}  // namespace clusterscore
