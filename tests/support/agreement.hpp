// Running the tool's own reading and scoring code on two texts and checking it against the
// reference implementation (reference_scorer.hpp).
//
// `scoreWithTool` feeds each text to `parsing` in pieces whose sizes come from `pieceSizes`, then
// scores as the command-line tool does, and returns the outcome in the reference's terms: the
// report, or the failing file, line and kind taken from the `InputError`. An error that is not
// on a line of "first" or "second", names no known failure, or whose message holds a byte
// outside printable ASCII comes back as `malformed`.
//
// `checkPackedInput` is what the fuzzer and the agreement test run on one packed input:
//   byte 0      piece sizes: each piece is 1 + (next pseudo-random number) % 2^(byte0 % 10)
//   byte 1      seeds the pseudo-random piece sizes together with byte 0
//   the rest    the first file, kSeparator, the second file; without a separator both files
//               are the rest.
// The tool's `split` and `convertToken` are checked on the lines and tokens of the first file
// too. It returns an empty string when the tool and the reference agree, else what differed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "support/reference_scorer.hpp"

namespace clusterscore::agreement {

inline constexpr std::string_view kSeparator = "\n==\n";

struct ToolOutcome {
    reference::Outcome outcome;
    bool malformed = false;
    std::string message;  // the error message, when there was one
};

ToolOutcome scoreWithTool(const std::string& first, const std::string& second,
                          const std::function<std::size_t()>& pieceSizes);

struct PackedInput {
    std::uint8_t pieceBits = 0;
    std::uint8_t seed = 0;
    std::string first;
    std::string second;
};

PackedInput unpack(std::string_view bytes);
std::string pack(const PackedInput& input);

std::string checkPackedInput(std::string_view bytes);

}  // namespace clusterscore::agreement
