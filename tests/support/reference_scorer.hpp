// A plain second implementation of the scores, for checking the tool against.
//
// `scoreTexts` takes the two files' whole contents and returns either the report the tool must
// print or the failure it must report: which file (1 or 2), which line, and whether the token had
// no decimal digit or was out of range. It is written for obviousness, not speed: the text is cut
// into lines and tokens as strings, every token is converted by `std::strtol` on a copy (so a NUL
// byte ends it), and overlaps are counted in `std::map`s. It shares no code with the tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace clusterscore::reference {

enum class Failure { none, noDigits, outOfRange };

struct Outcome {
    Failure failure = Failure::none;
    int file = 0;            // 1 or 2 when there is a failure
    std::uint64_t line = 0;  // 1-based, when there is a failure
    std::string report;      // the three report lines when there is none

    bool operator==(const Outcome&) const = default;
};

Outcome scoreTexts(const std::string& first, const std::string& second);

// The report for the given sums of best overlaps, missing reads and second-file tokens: each
// count rounded to single precision, single-precision arithmetic, "%g" of the widened values.
std::string reportFromCounts(std::uint64_t firstSum, std::uint64_t secondSum, std::uint64_t missing,
                             std::uint64_t secondTokens);

// The pieces of `text` between delimiters: a trailing delimiter adds no piece, an empty text
// gives none.
std::vector<std::string> cut(const std::string& text, char delimiter);

// Converts one token with `std::strtol`; sets `read` when the result is `Failure::none`.
Failure convert(const std::string& token, std::uint32_t& read);

// One line for a test or fuzzer message, bytes escaped.
std::string describe(const Outcome& outcome);

}  // namespace clusterscore::reference
