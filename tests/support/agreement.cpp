/*
 * Scores the same two texts with the tool and with the reference, and returns the first
 * disagreement as a string. A packed input supplies two setting bytes and the texts; the first
 * text is compared line by line and token by token before both are scored whole. A tool error is
 * caught and translated into the reference's form, so one equality test covers reports and
 * failures alike. Piece sizes depend only on the two bytes, so an input replays with the same
 * ones.
 */
#include "support/agreement.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cluster_file.hpp"
#include "comparison.hpp"
#include "io/escape.hpp"
#include "io/file_error.hpp"
#include "support/reader_probes.hpp"

namespace clusterscore::agreement {

namespace {

struct ParsedFile {
    ReadClusterMap map;
    std::uint32_t clusterCount = 0;
    std::uint64_t tokenCount = 0;
};

// The lambda keeps its place in `offset` between calls and returns 0 once the text is used up. A
// 10-byte text with sizes 4, 4, 4 is handed out as 4, 4, 2, then 0. `pieceSizes` must return at
// least 1, or a 0 would come before the end.
ParsedFile parsePieces(const std::string& text, std::string_view name,
                       const std::function<std::size_t()>& pieceSizes) {
    std::size_t offset = 0;
    const ByteReader reader = [&](char* buffer, std::size_t capacity) {
        const std::size_t take = std::min({pieceSizes(), capacity, text.size() - offset});
        std::memcpy(buffer, text.data() + offset, take);
        offset += take;
        return take;
    };
    ParsedFile parsed;
    parsing(ByteSource{std::string(name), reader}, parsed.map, parsed.clusterCount,
            parsed.tokenCount);
    return parsed;
}

// The tool's error in the reference's terms: which file, which line, which kind of failure.
ToolOutcome fromError(const InputError& error) {
    ToolOutcome result;
    result.message = error.what();
    // Set before the checks, so that each early return below leaves the error malformed; only a
    // recognised failure clears it.
    result.malformed = true;
    for (const unsigned char c : result.message) {
        if (c < 0x20 || c >= 0x7f) return result;
    }
    // These are the names `scoreWithTool` gives the two texts; the three places must change
    // together.
    const int file = error.path() == "first" ? 1 : error.path() == "second" ? 2 : 0;
    if (file == 0 || error.line() == 0) return result;
    const std::string_view reason = error.reason();
    reference::Failure failure = reference::Failure::none;
    // The kind is recognised by the reader's wording alone, so rewording those messages turns
    // expected failures into malformed ones here.
    if (reason.starts_with("read identifier ") && reason.find(" is out of range") != reason.npos) {
        failure = reference::Failure::outOfRange;
    } else if (reason.starts_with("empty read identifier") ||
               (reason.starts_with("invalid read identifier ") &&
                reason.find(": it has no decimal digits") != reason.npos)) {
        failure = reference::Failure::noDigits;
    }
    if (failure == reference::Failure::none) return result;
    result.malformed = false;
    // The report stays empty because the reference leaves it empty on failure, and the outcomes
    // are compared field by field.
    result.outcome = {failure, file, error.line(), ""};
    return result;
}

}  // namespace

ToolOutcome scoreWithTool(const std::string& first, const std::string& second,
                          const std::function<std::size_t()>& pieceSizes) {
    ParsedFile files[2];
    try {
        // The first text is parsed to its end before the second is touched, so when both hold a
        // bad token the first file's is reported, as in `scoreTexts`.
        files[0] = parsePieces(first, "first", pieceSizes);
        packPlacements(files[0].map, files[0].clusterCount);  // as the tool holds it
        files[1] = parsePieces(second, "second", pieceSizes);
    } catch (const InputError& error) {
        return fromError(error);
    }
    SharedReadTable firstTable = emptySharedReadTable(files[0].clusterCount);
    SharedReadTable secondTable = emptySharedReadTable(files[1].clusterCount);
    std::uint64_t missingReads = 0;
    representantReads(files[0].map, firstTable, files[1].map, secondTable, missingReads,
                      files[0].clusterCount, files[1].clusterCount);
    float sensitivity = 0;
    float precision = 0;
    // Only the second file's token count enters the scores, as in the reference.
    computePrecisionAndRecall(sensitivity, precision, firstTable, secondTable, missingReads,
                              files[1].tokenCount);
    ToolOutcome result;
    result.outcome.report =
        formatReport(sensitivity, precision, fMeasureOf(sensitivity, precision));
    return result;
}

// Accepts input of any length: missing setting bytes stay 0 and the texts come out empty. The
// first separator cuts, and later ones stay in the second text. Its leading newline belongs to the
// separator, so "1 2\n==\n3" gives "1 2" and "3".
PackedInput unpack(std::string_view bytes) {
    PackedInput input;
    if (!bytes.empty()) input.pieceBits = static_cast<std::uint8_t>(bytes[0]);
    if (bytes.size() > 1) input.seed = static_cast<std::uint8_t>(bytes[1]);
    // `substr` throws when the start lies past the end, hence the clamp for inputs shorter than
    // two bytes.
    const std::string_view files = bytes.substr(std::min<std::size_t>(bytes.size(), 2));
    const std::size_t cut = files.find(kSeparator);
    if (cut == files.npos) {
        input.first = input.second = std::string(files);
    } else {
        input.first = std::string(files.substr(0, cut));
        input.second = std::string(files.substr(cut + kSeparator.size()));
    }
    return input;
}

// `unpack` restores the same input only if no separator begins before the one added here. A first
// text that contains one, or ends in "\n==", is cut too early.
std::string pack(const PackedInput& input) {
    std::string bytes;
    bytes += static_cast<char>(input.pieceBits);
    bytes += static_cast<char>(input.seed);
    return bytes + input.first + std::string(kSeparator) + input.second;
}

namespace {

std::string checkTokens(const std::string& text) {
    const std::vector<std::string> lines = reference::cut(text, '\n');
    // The views point into `lines`, and the comparison is by content, not by address.
    if (split(text, '\n') != std::vector<std::string_view>(lines.begin(), lines.end())) {
        return "split differs on " + quoteForMessage(text);
    }
    for (const std::string& line : lines) {
        const std::vector<std::string> tokens = reference::cut(line, ' ');
        if (split(line, ' ') != std::vector<std::string_view>(tokens.begin(), tokens.end())) {
            return "split differs on " + quoteForMessage(line);
        }
        for (const std::string& token : tokens) {
            std::uint32_t read = 0;
            const reference::Failure expected = reference::convert(token, read);
            const TokenValue value = test_support::convertToken(token);
            // The converted value counts only on success; on failure the kinds alone must match.
            const bool same = expected == reference::Failure::none
                                  ? value.status == TokenStatus::ok && value.read == read
                                  : value.status == (expected == reference::Failure::noDigits
                                                         ? TokenStatus::noDigits
                                                         : TokenStatus::outOfRange);
            if (!same) return "convertToken differs on " + quoteForMessage(token);
        }
    }
    return "";
}

}  // namespace

std::string checkPackedInput(std::string_view bytes) {
    const PackedInput input = unpack(bytes);
    // Done before scoring, so that a difference in one token is named directly instead of showing
    // up as a differing score.
    if (std::string difference = checkTokens(input.first); !difference.empty()) {
        return difference;
    }
    // Byte 13 gives 13 % 10 = 3, mask 7 and pieces of 1 to 8 bytes; byte 0 gives mask 0 and single
    // bytes. The largest piece is 512.
    const std::uint32_t mask = (std::uint32_t{1} << (input.pieceBits % 10)) - 1;
    std::uint32_t state = (std::uint32_t{input.pieceBits} << 8 | input.seed) * 2654435761u + 1;
    const auto pieceSizes = [&]() -> std::size_t {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a short period, so they are shifted out.
        // `state` runs on from the first text into the second.
        return 1 + ((state >> 8) & mask);
    };
    const ToolOutcome tool = scoreWithTool(input.first, input.second, pieceSizes);
    const reference::Outcome expected = reference::scoreTexts(input.first, input.second);
    // Must precede the comparison: a malformed result still holds a default outcome, which would
    // be described as an empty report.
    if (tool.malformed) return "unexpected error message: " + quoteForMessage(tool.message);
    if (tool.outcome == expected) return "";
    return "tool: " + reference::describe(tool.outcome) +
           "; reference: " + reference::describe(expected) +
           (tool.message.empty() ? "" : "; message: " + tool.message);
}

}  // namespace clusterscore::agreement
