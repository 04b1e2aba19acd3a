// Writing a tool's messages to standard error.
//
// `printDiagnostic` writes "PROGRAM: MESSAGE" and a line feed in one write, with every byte of
// the message that is not printable ASCII escaped (io/escape.hpp), so that a message that holds
// a name as the user gave it cannot drive the terminal. Each program calls it through its
// `Program` (io/program.hpp), which owns the program's name. It returns false when the message
// could not be written (errno says why: EPIPE for a closed pipe).
#pragma once

#include <string_view>

namespace clusterscore {

bool printDiagnostic(std::string_view program, std::string_view message);

}  // namespace clusterscore
