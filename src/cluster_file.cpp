#include "cluster_file.hpp"

#include <bit>
#include <cstring>
#include <memory>
#include <string>

#include "io/file_error.hpp"
#include "reader/plain_token.hpp"
#include "reader/read_buckets.hpp"
#include "reader/separator_scan.hpp"
#include "reader/token_scanner.hpp"
#include "util/large_buffer.hpp"

namespace clusterscore {

std::vector<std::string_view> split(std::string_view text, char delimiter) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(delimiter, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

namespace {

constexpr std::size_t kReadSize = std::size_t{1} << 18;  // one read(2); stays in cache
constexpr std::size_t kReadPadding = 128;
// Room before the bytes read, which the conversion of a token at their start reads back into;
// a whole page, so that read(2) still fills a page-aligned buffer.
constexpr std::size_t kReadFront = 4096;

// A tab between other bytes: a line of a tab-separated table rather than of a cluster file.
bool looksLikeColumns(std::string_view token) {
    const std::size_t tab = token.find('\t');
    return tab != std::string_view::npos &&
           token.find_first_not_of(" \t\r\v\f") != std::string_view::npos;
}

// Why a token did not convert, with a hint where the token shows a likely cause.
std::string badTokenReason(const TokenScanner& scanner, TokenStatus status, bool wholeLine,
                           bool fileStart) {
    std::string reason = describeBadToken(scanner, status);
    const std::string_view token = scanner.preview;
    if (fileStart && token.starts_with("\xEF\xBB\xBF")) {
        reason +=
            "; the file starts with a UTF-8 byte-order mark, which a cluster file must not "
            "hold: save it without one";
    } else if (wholeLine && token == "\r" && !scanner.previewCut) {
        reason +=
            "; this is a blank line with a Windows line ending (a carriage return alone): "
            "remove blank lines, or convert the line endings with dos2unix";
    } else if (looksLikeColumns(token)) {
        reason +=
            "; the file looks like a table (it holds tabs): clusterscore-convert turns "
            "tables and clustering tools' outputs into cluster files";
    }
    return reason;
}

// Everything `parsing` tracks while it walks a file.
struct Reader {
    std::string_view name;
    ReadBuckets buckets;
    TokenScanner scanner;
    std::uint64_t line = 1;
    std::uint64_t tokens = 0;
    std::uint32_t cluster = 0;
    bool lineHasToken = false;
    bool insideToken = false;  // a token runs on past the end of the current read
    ParsingNotes notes;

    [[noreturn]] void fail(const std::string& what) const { throw InputError(name, line, what); }

    [[noreturn]] void failOnToken(TokenStatus status, bool endsLine) const {
        fail(
            badTokenReason(scanner, status, endsLine && !lineHasToken, line == 1 && !lineHasToken));
    }

    void endLine() {
        if (lineHasToken) {
            if (cluster == UINT32_MAX) fail("more than 4294967295 clusters in one file");
            ++cluster;
            lineHasToken = false;
        }
        ++line;
    }

    void addRead(std::uint32_t read) {
        buckets.add(mixRead(read), cluster);
        ++tokens;
        lineHasToken = true;
    }

    // Ends the token in the scanner; `endsLine` when a line feed or the end of the file
    // follows it.
    void endToken(bool endsLine) {
        insideToken = false;
        const TokenValue value = scanner.result();
        if (value.status != TokenStatus::ok) failOnToken(value.status, endsLine);
        if (const std::uint64_t ignored = scanner.ignoredAfterDigits(); ignored != 0) {
            const bool windowsLineEnd =
                endsLine && ignored == 1 && scanner.firstAfterDigits == '\r';
            if (!windowsLineEnd) noteIgnoredBytes(value.read);
        }
        addRead(value.read);
    }

    void noteIgnoredBytes(std::uint32_t read) {
        if (notes.tokensWithIgnoredBytes++ == 0) {
            notes.firstLine = line;
            notes.firstToken = scanner.preview;
            notes.firstTokenCut = scanner.previewCut;
            notes.firstRead = read;
        }
    }

    // Walks [p, end), finding the separators 64 bytes at a time, so that where each token
    // starts never waits on the conversion of the one before. Leaves a token that reaches `end`
    // open in the scanner for the next read. The bytes past `end` are readable and hold no
    // separator; the 16 bytes before `p` are readable.
    void walk(const char* p, const char* const end) {
        if (insideToken) {
            p = scanner.feed(p, end);
            if (p == end) return checkOpenToken();
            endToken(*p == '\n');
            if (*p++ == '\n') endLine();
        }
        const char* tokenStart = p;
        for (const char* block = p; block < end; block += 64) {
            for (std::uint64_t separators = separatorBits(block); separators != 0;
                 separators &= separators - 1) {
                const char* const separator = block + std::countr_zero(separators);
                const bool lineEnds = *separator == '\n';
                std::uint32_t read;
                if (separator != tokenStart && plainToken(tokenStart, separator, read)) {
                    addRead(read);
                } else if (separator != tokenStart || !lineEnds) {
                    // Anything else, the empty token between two spaces included.
                    scanner.reset();
                    scanner.feed(tokenStart, separator);
                    endToken(lineEnds);
                }
                if (lineEnds) endLine();
                tokenStart = separator + 1;
            }
        }
        if (tokenStart < end) {
            scanner.reset();
            insideToken = true;
            scanner.feed(tokenStart, end);
            checkOpenToken();
        }
    }

    void checkOpenToken() const {
        if (scanner.failedForGood()) failOnToken(scanner.result().status, false);
    }

    void finish() {
        if (insideToken) endToken(true);
        if (lineHasToken) endLine();
    }
};

}  // namespace

void parsing(const ByteSource& input, ReadClusterMap& map, std::uint32_t& clusterCount,
             std::uint64_t& tokenCount, ParsingNotes* notes) {
    clusterCount = 0;
    tokenCount = 0;
    Reader reader;
    reader.name = input.name;
    // Entries already in the map came first, so they keep their clusters.
    forEachPlacement(map, [&reader](std::uint32_t read, std::uint32_t cluster) {
        reader.buckets.add(mixRead(read), cluster);
    });
    LargeArray<char> buffer(kReadFront + kReadSize + kReadPadding);
    char* const bytes = buffer.data() + kReadFront;
    std::memset(bytes - kReadPadding, 0, kReadPadding);
    for (;;) {
        const std::size_t got = input.read(bytes, kReadSize);
        if (got == 0) break;
        // The walk reads up to 64 bytes ahead: make them readable and free of separators.
        std::memset(bytes + got, 0, kReadPadding);
        reader.walk(bytes, bytes + got);
    }
    reader.finish();
    map = reader.buckets.finish();
    clusterCount = reader.cluster;
    tokenCount = reader.tokens;
    if (notes != nullptr) *notes = std::move(reader.notes);
}

}  // namespace clusterscore
