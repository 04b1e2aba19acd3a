#include "cluster_file.hpp"

#include <bit>
#include <cstring>
#include <memory>
#include <string>

#include "io/escape.hpp"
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

// Where a token stood in its file, for `likelyCause`.
struct TokenPlace {
    bool startsFile;  // the first token of the file's first line
    bool startsLine;  // the first token of its line
    bool endsLine;    // a line feed or the end of the file follows it
};

// A tab between other bytes: a line of a tab-separated table rather than of a cluster file.
bool looksLikeColumns(std::string_view token) {
    const std::size_t tab = token.find('\t');
    return tab != std::string_view::npos &&
           token.find_first_not_of(" \t\r\v\f") != std::string_view::npos;
}

// A VSEARCH --uc record: its type (S, H, C or N), a tab, and its cluster number ("*" for N).
bool looksLikeUcRecord(std::string_view token) {
    return token.size() >= 3 && token.find_first_of("SHCN") == 0 && token[1] == '\t' &&
           (token[2] == '*' || (token[2] >= '0' && token[2] <= '9'));
}

// An MMseqs2 cluster TSV's first line of a cluster: the representative and, as its first
// member, the representative again (a Windows line ending aside). Of a token cut short, the part
// of the member it holds.
bool looksLikeMmseqsLine(std::string_view token, bool cut) {
    const std::size_t tab = token.find('\t');
    if (tab == 0 || tab == std::string_view::npos) return false;
    const std::string_view representative = token.substr(0, tab);
    std::string_view member = token.substr(tab + 1);
    if (!cut && member.ends_with('\r')) member.remove_suffix(1);
    if (member.empty() || member.find_first_of("\t\r\v\f") != std::string_view::npos) {
        return false;
    }
    return cut ? representative.starts_with(member) : representative == member;
}

std::string convertWith(std::string_view what, std::string_view prefix) {
    return "the file looks like " + std::string(what) +
           ": convert it with clusterscore-convert, as " + std::string(prefix) +
           "FILE after the truth table in the same call";
}

// What a token that did not convert, or converted with bytes ignored, shows of what the file
// really is, with what to do about it; empty when it shows nothing. `token` is the token's first
// bytes, `cut` whether more followed.
std::string likelyCause(std::string_view token, bool cut, TokenPlace place) {
    if (place.startsFile && token.starts_with("\xEF\xBB\xBF")) {
        return "the file starts with a UTF-8 byte-order mark, which a cluster file must not "
               "hold: save it without one";
    }
    if (token == "\r" && !cut && place.endsLine) {
        if (place.startsLine) {
            return "this is a blank line with a Windows line ending (a carriage return alone): "
                   "remove blank lines, or convert the line endings with dos2unix";
        }
        return "the line ends in a space and a Windows line ending (a carriage return after the "
               "space): convert the line endings with dos2unix";
    }
    if (place.startsLine && token.starts_with(">Cluster")) {
        return convertWith("CD-HIT output (a .clstr file)", "cdhit:");
    }
    if (place.startsLine && looksLikeUcRecord(token)) {
        return convertWith("VSEARCH --uc output", "uc:");
    }
    if (place.startsLine && looksLikeMmseqsLine(token, cut)) {
        return convertWith("an MMseqs2 cluster TSV (representative TAB member)", "mmseqs:");
    }
    if (looksLikeColumns(token)) {
        return "the file looks like a table (it holds tabs): clusterscore-convert turns tables "
               "and clustering tools' outputs into cluster files (a truth table of "
               "READ<TAB>LABEL as truth:FILE)";
    }
    return {};
}

// Why a token did not convert, with a hint where the token shows a likely cause.
std::string badTokenReason(const TokenScanner& scanner, TokenStatus status, TokenPlace place) {
    std::string reason = describeBadToken(scanner, status);
    const std::string cause = likelyCause(scanner.preview, scanner.previewCut, place);
    if (!cause.empty()) reason += "; " + cause;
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

    // Where the token in the scanner stands; `endsLine` when a line feed or the end of the file
    // follows it.
    TokenPlace placeOfToken(bool endsLine) const {
        return TokenPlace{line == 1 && !lineHasToken, !lineHasToken, endsLine};
    }

    [[noreturn]] void failOnToken(TokenStatus status, bool endsLine) const {
        fail(badTokenReason(scanner, status, placeOfToken(endsLine)));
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
            if (!windowsLineEnd) noteIgnoredBytes(value.read, endsLine);
        }
        addRead(value.read);
    }

    void noteIgnoredBytes(std::uint32_t read, bool endsLine) {
        if (notes.tokensWithIgnoredBytes++ == 0) {
            notes.firstLine = line;
            notes.firstToken = scanner.preview;
            notes.firstTokenCut = scanner.previewCut;
            notes.firstRead = read;
            notes.firstTokenHint =
                likelyCause(scanner.preview, scanner.previewCut, placeOfToken(endsLine));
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
             std::uint64_t& tokenCount, ParsingNotes* notes, const RunTasks& sortTasks) {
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
    map = reader.buckets.finish(sortTasks);
    clusterCount = reader.cluster;
    tokenCount = reader.tokens;
    if (notes != nullptr) *notes = std::move(reader.notes);
}

std::string ignoredBytesReason(const ParsingNotes& notes) {
    std::string reason = "read identifier " +
                         quoteForMessage(notes.firstToken, notes.firstTokenCut) + " was read as " +
                         std::to_string(notes.firstRead) + ", the bytes after its digits ignored";
    if (notes.tokensWithIgnoredBytes > 1) {
        reason += " (" + std::to_string(notes.tokensWithIgnoredBytes) +
                  " identifiers of this file have bytes after their digits)";
    }
    if (!notes.firstTokenHint.empty()) reason += "; " + notes.firstTokenHint;
    return reason;
}

}  // namespace clusterscore
