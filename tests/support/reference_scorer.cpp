/*
 * Computes the expected outcome from whole strings. Each text becomes a map from read to cluster
 * plus a token count, or stops at its first bad token. The two maps are joined on the read to
 * count what each pair of clusters shares, and the best count of each cluster on either side is
 * summed. Those sums, the missing reads and the second file's token count are all that the report
 * is made from.
 */
#include "support/reference_scorer.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace clusterscore::reference {

// Adjacent delimiters do give an empty piece: "1  2" cut at spaces is "1", "", "2". A line of one
// space therefore has one empty token, which fails to convert, while an empty line has none.
std::vector<std::string> cut(const std::string& text, char delimiter) {
    std::vector<std::string> pieces;
    std::string current;
    for (const char c : text) {
        if (c == delimiter) {
            pieces.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) pieces.push_back(current);
    return pieces;
}

// Follows `strtol`: leading white space and a sign are accepted, and whatever follows the digits
// is ignored, so "12abc" is 12.
Failure convert(const std::string& token, std::uint32_t& read) {
    const char* const begin = token.c_str();
    char* end = nullptr;
    // `strtol` sets `errno` on overflow but does not clear it on success, so an old ERANGE would
    // look like a failure.
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin) return Failure::noDigits;
    // Where `long` has 64 bits, 2147483648 converts without ERANGE, so the `int` range is tested
    // as well.
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return Failure::outOfRange;
    // Negative values wrap: "-1" becomes read 4294967295.
    read = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
    return Failure::none;
}

namespace {

struct FileContents {
    std::map<std::uint32_t, std::uint32_t> clusterOf;  // read -> cluster of first occurrence
    std::uint64_t tokens = 0;
    Failure failure = Failure::none;
    std::uint64_t failedLine = 0;
};

FileContents readFile(const std::string& text) {
    FileContents contents;
    std::uint32_t cluster = 0;
    const std::vector<std::string> lines = cut(text, '\n');
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> tokens = cut(lines[i], ' ');
        if (tokens.empty()) continue;
        for (const std::string& token : tokens) {
            std::uint32_t read = 0;
            const Failure failure = convert(token, read);
            if (failure != Failure::none) {
                contents.failure = failure;
                contents.failedLine = i + 1;
                return contents;
            }
            contents.clusterOf.emplace(read, cluster);  // keeps the first occurrence
            // Repeats count too: "5 5" adds one read to the map but two tokens.
            ++contents.tokens;
        }
        ++cluster;
    }
    return contents;
}

}  // namespace

Outcome scoreTexts(const std::string& first, const std::string& second) {
    const FileContents files[2] = {readFile(first), readFile(second)};
    for (int f = 0; f < 2; ++f) {
        if (files[f].failure != Failure::none) {
            return {files[f].failure, f + 1, files[f].failedLine, ""};
        }
    }

    std::uint64_t missing = 0;
    // Keyed by first-file and second-file cluster. For "1 2 3\n4 5" against "1 2\n3 4" it holds
    // (0,0)=2, (0,1)=1, (1,1)=1, and read 5 is missing. Both sums are 2 + 1 = 3, so sensitivity is
    // 3 / (1 + 4) = 0.6 and precision 3 / 4 = 0.75.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint64_t> shared;
    for (const auto& [read, a] : files[0].clusterOf) {
        const auto found = files[1].clusterOf.find(read);
        if (found == files[1].clusterOf.end()) {
            ++missing;
        } else {
            ++shared[{a, found->second}];
        }
    }
    std::map<std::uint32_t, std::uint64_t> bestOfFirst;
    std::map<std::uint32_t, std::uint64_t> bestOfSecond;
    for (const auto& [clusters, count] : shared) {
        // `operator[]` starts an unseen cluster at 0, so its first count wins the `max`.
        bestOfFirst[clusters.first] = std::max(bestOfFirst[clusters.first], count);
        bestOfSecond[clusters.second] = std::max(bestOfSecond[clusters.second], count);
    }
    std::uint64_t firstSum = 0;
    std::uint64_t secondSum = 0;
    for (const auto& [cluster, best] : bestOfFirst)
        firstSum += best;
    for (const auto& [cluster, best] : bestOfSecond)
        secondSum += best;

    return {Failure::none, 0, 0, reportFromCounts(firstSum, secondSum, missing, files[1].tokens)};
}

std::string reportFromCounts(std::uint64_t firstSum, std::uint64_t secondSum, std::uint64_t missing,
                             std::uint64_t secondTokens) {
    // An empty second file makes precision 0/0. With no shared reads but some tokens, both scores
    // are 0 and only the F-measure is not a number.
    const float sensitivity =
        static_cast<float>(firstSum) / static_cast<float>(missing + secondTokens);
    const float precision = static_cast<float>(secondSum) / static_cast<float>(secondTokens);
    const float numerator = (precision + precision) * sensitivity;
    const float fMeasure = numerator / (sensitivity + precision);
    // "%g" of the widened value; a not-a-number is "-nan" whatever its sign bit, which 0/0 sets
    // on x86-64 and leaves clear on aarch64.
    const auto text = [](float value) {
        if (value != value) return std::string("-nan");
        char digits[40];
        std::snprintf(digits, sizeof digits, "%g", static_cast<double>(value));
        return std::string(digits);
    };
    return "Sensitivity " + text(sensitivity) + "\nPrecision " + text(precision) + "\nF-measure " +
           text(fMeasure) + "\n";
}

std::string describe(const Outcome& outcome) {
    switch (outcome.failure) {
        case Failure::none: {
            std::string text = "report \"";
            // Newlines are spelled out to keep the report on one line.
            for (const char c : outcome.report)
                text += c == '\n' ? std::string("\\n") : std::string(1, c);
            return text + "\"";
        }
        case Failure::noDigits:
            return "no-digit token in file " + std::to_string(outcome.file) + " line " +
                   std::to_string(outcome.line);
        case Failure::outOfRange:
            return "out-of-range token in file " + std::to_string(outcome.file) + " line " +
                   std::to_string(outcome.line);
    }
    return "?";
}

}  // namespace clusterscore::reference
