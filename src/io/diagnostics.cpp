#include "io/diagnostics.hpp"

#include <cstdio>
#include <string>

#include "io/escape.hpp"

namespace clusterscore {

void printDiagnostic(std::string_view program, std::string_view message) {
    std::string line(program);
    line += ": ";
    line += printableText(message);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace clusterscore
