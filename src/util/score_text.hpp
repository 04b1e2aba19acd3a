// Writing a score as the reports print it.
//
// `scoreText(score)` is the score widened to double and written as printf's "%g" writes it (six
// significant digits), except that every not-a-number is written "-nan", whatever its sign bit
// and payload. The C library prints the sign bit it finds, and the not-a-number that 0/0 makes
// has it set on x86-64 but clear on aarch64: "%g" alone would print "-nan" on one and "nan" on
// the other, and a report must read the same on every machine.
#pragma once

#include <string>

namespace clusterscore {

std::string scoreText(float score);

}  // namespace clusterscore
