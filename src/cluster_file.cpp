#include "cluster_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <utility>

#include "compressed_input.hpp"
#include "read_buckets.hpp"

namespace clusterscore {

// ---------------------------------------------------------------------------------------------
// Opening and reading files

InputFile::InputFile(InputFile&& other) noexcept
    : path(std::move(other.path)), fd(std::exchange(other.fd, -1)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        path = std::move(other.path);
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

InputFile::~InputFile() {
    if (fd >= 0) ::close(fd);
}

namespace {

std::string systemError(std::string_view path, int error) {
    return std::string(path) + ": " + std::strerror(error);
}

}  // namespace

InputFile openInput(const std::string& path) {
    InputFile file;
    file.path = path;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) throw InputError(systemError(path, errno));
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) throw InputError(systemError(path, errno));
    // A directory opens fine but only fails at the first read; say so before anything is read.
    if (S_ISDIR(status.st_mode)) throw InputError(systemError(path, EISDIR));
    if (S_ISREG(status.st_mode)) ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return file;
}

std::size_t readSome(const InputFile& input, char* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t got = ::read(input.fd, buffer, capacity);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw InputError(systemError(input.path, errno));
    }
}

void parsing(InputFile& input, ReadClusterMap& map, std::uint32_t& clusterCount,
             std::uint64_t& tokenCount) {
    const ByteReader readFile = [&input](char* buffer, std::size_t capacity) {
        return readSome(input, buffer, capacity);
    };
    parsing(decompressingReader(readFile, input.path), input.path, map, clusterCount, tokenCount);
}

// ---------------------------------------------------------------------------------------------
// Tokens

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

constexpr std::size_t kPreviewLimit = 48;  // bytes of a bad token shown in a message
constexpr std::uint64_t kMostNegative = 2147483648u;
constexpr std::uint64_t kMostPositive = 2147483647u;

constexpr bool isDigit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

// The white space that the conversion skips before the number (space and line feed never reach
// it inside a token, but they are white space all the same).
constexpr bool isLeadingSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool isSeparator(char c) {
    return c == ' ' || c == '\n';
}

// The conversion of one token, fed piece by piece so that a token may span any number of reads.
// Only the first bytes of the token are kept, for the message about a bad one.
struct TokenScanner {
    enum class Phase { leading, afterSign, digits, rest };
    Phase phase = Phase::leading;
    bool negative = false;
    bool sawDigit = false;
    std::uint64_t magnitude = 0;  // stops growing once past the range
    std::string preview;
    bool previewCut = false;

    void reset() {
        phase = Phase::leading;
        negative = sawDigit = previewCut = false;
        magnitude = 0;
        preview.clear();
    }

    // Consumes token bytes from `p` up to the first separator or `end`; returns where it stopped.
    const char* feed(const char* p, const char* end) {
        const char* stop = p;
        while (stop != end && !isSeparator(*stop))
            ++stop;
        keepPreview(p, stop);
        for (; p != stop && phase != Phase::rest; ++p)
            step(*p);
        return stop;
    }

    void step(char c) {
        switch (phase) {
            case Phase::leading:
                if (isLeadingSpace(c)) return;
                if (c == '+' || c == '-') {
                    negative = c == '-';
                    phase = Phase::afterSign;
                    return;
                }
                [[fallthrough]];
            case Phase::afterSign:
            case Phase::digits:
                if (!isDigit(c)) {
                    phase = Phase::rest;
                    return;
                }
                sawDigit = true;
                phase = Phase::digits;
                if (magnitude <= kMostNegative) magnitude = magnitude * 10 + (c - '0');
                return;
            case Phase::rest:
                return;
        }
    }

    void keepPreview(const char* p, const char* stop) {
        const std::size_t room = kPreviewLimit + 1 - std::min(preview.size(), kPreviewLimit + 1);
        const std::size_t take = std::min(room, static_cast<std::size_t>(stop - p));
        preview.append(p, take);
        if (preview.size() > kPreviewLimit) {
            preview.resize(kPreviewLimit);
            previewCut = true;
        }
    }

    // True once the token is known to be bad and enough of it is kept to say so; the rest of a
    // long bad token need not be read.
    bool failedForGood() const {
        const bool hopeless = (phase == Phase::rest && !sawDigit) || magnitude > kMostNegative;
        return hopeless && previewCut;
    }

    TokenValue result() const {
        if (!sawDigit) return {TokenStatus::noDigits, 0};
        if (magnitude > (negative ? kMostNegative : kMostPositive)) {
            return {TokenStatus::outOfRange, 0};
        }
        const auto low = static_cast<std::uint32_t>(magnitude);
        return {TokenStatus::ok, negative ? 0u - low : low};
    }
};

std::string describeBadToken(const TokenScanner& scanner, TokenStatus status) {
    const std::string quoted = quoteForMessage(scanner.preview, scanner.previewCut);
    if (status == TokenStatus::outOfRange) {
        return "read identifier " + quoted +
               " is out of range (identifiers lie between -2147483648 and 2147483647)";
    }
    if (scanner.preview.empty()) {
        return "empty read identifier (two spaces in a row, or a space at the start of the "
               "line); identifiers are separated by single spaces";
    }
    return "invalid read identifier " + quoted + ": it has no decimal digits";
}

}  // namespace

TokenValue convertToken(std::string_view token) {
    TokenScanner scanner;
    for (const char c : token)
        scanner.step(c);
    return scanner.result();
}

namespace {

constexpr bool isPrintable(unsigned char byte) {
    return byte >= 0x20 && byte < 0x7f;
}

void appendHexEscape(std::string& text, unsigned char byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    text += "\\x";
    text += kHex[byte >> 4];
    text += kHex[byte & 0xf];
}

}  // namespace

std::string quoteForMessage(std::string_view bytes, bool truncated) {
    std::string quoted = "\"";
    for (const char c : bytes) {
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\t':
                quoted += "\\t";
                break;
            case '\r':
                quoted += "\\r";
                break;
            default:
                if (isPrintable(static_cast<unsigned char>(c))) {
                    quoted += c;
                } else {
                    appendHexEscape(quoted, static_cast<unsigned char>(c));
                }
        }
    }
    quoted += '"';
    if (truncated) quoted += "...";
    return quoted;
}

std::string printableText(std::string_view text) {
    std::string printable;
    for (const char c : text) {
        if (isPrintable(static_cast<unsigned char>(c))) {
            printable += c;
        } else {
            appendHexEscape(printable, static_cast<unsigned char>(c));
        }
    }
    return printable;
}

// ---------------------------------------------------------------------------------------------
// The reader

namespace {

constexpr std::size_t kReadSize = std::size_t{1} << 18;  // one read(2); stays in cache
constexpr std::size_t kReadPadding = 128;

// Eight bytes from p, the first one in the lowest byte.
inline std::uint64_t loadEight(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// The high bit of every byte of `word` that is not a decimal digit, exact up to and including
// the first such byte (carries and borrows run only towards later bytes, from a non-digit).
constexpr std::uint64_t nonDigitBytes(std::uint64_t word) {
    return ((word + 0x4646464646464646u) | (word - 0x3030303030303030u)) & 0x8080808080808080u;
}

// The value of the first `count` (1 to 8) bytes of `word`, all decimal digits.
constexpr std::uint64_t digitsValue(std::uint64_t word, unsigned count) {
    word = (word - 0x3030303030303030u) << (8 * (8 - count));
    word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FFu;
    word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFFu;
    return (word * 10000 + (word >> 32)) & 0xFFFFFFFFu;
}

constexpr std::uint64_t kTenTo[] = {1, 10, 100};

// One bit for every space or line feed among the 64 bytes from p.
inline std::uint64_t separatorBits(const char* p) {
#if defined(__SSE2__)
    const __m128i spaces = _mm_set1_epi8(' ');
    const __m128i lineFeeds = _mm_set1_epi8('\n');
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const __m128i hits =
            _mm_or_si128(_mm_cmpeq_epi8(bytes, spaces), _mm_cmpeq_epi8(bytes, lineFeeds));
        bits |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(hits)))
                << (16 * i);
    }
    return bits;
#else
    std::uint64_t bits = 0;
    for (int i = 0; i < 64; ++i)
        bits |= static_cast<std::uint64_t>(isSeparator(p[i])) << i;
    return bits;
#endif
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

    [[noreturn]] void fail(const std::string& what) const {
        throw InputError(std::string(name) + ":" + std::to_string(line) + ": " + what);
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

    void endToken() {
        insideToken = false;
        const TokenValue value = scanner.result();
        if (value.status != TokenStatus::ok) fail(describeBadToken(scanner, value.status));
        addRead(value.read);
    }

    // The value of a plain token, [+-]digits with at most ten digits and within the range,
    // through `read`; false for any other token, which the general conversion then takes.
    static bool plainToken(const char* begin, const char* end, std::uint32_t& read) {
        const bool negative = *begin == '-';
        const char* const digits = begin + (negative || *begin == '+');
        const auto count = static_cast<unsigned>(end - digits);
        if (count - 1 >= 10) return false;
        const std::uint64_t word = loadEight(digits);
        std::uint64_t value;
        if (count <= 8) {
            const std::uint64_t ours =
                count == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
            if ((nonDigitBytes(word) & ours) != 0) return false;
            value = digitsValue(word, count);
        } else {
            const std::uint64_t next = loadEight(digits + 8);
            const std::uint64_t ours = (std::uint64_t{1} << (8 * (count - 8))) - 1;
            if (nonDigitBytes(word) != 0 || (nonDigitBytes(next) & ours) != 0) return false;
            value = digitsValue(word, 8) * kTenTo[count - 8] + digitsValue(next, count - 8);
        }
        if (value > kMostPositive + negative) return false;
        const auto low = static_cast<std::uint32_t>(value);
        read = negative ? 0u - low : low;
        return true;
    }

    // Walks [p, end), finding the separators 64 bytes at a time, so that where each token
    // starts never waits on the conversion of the one before. Leaves a token that reaches `end`
    // open in the scanner for the next read. The bytes past `end` are readable and hold no
    // separator.
    void walk(const char* p, const char* const end) {
        if (insideToken) {
            p = scanner.feed(p, end);
            if (p == end) return checkOpenToken();
            endToken();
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
                    endToken();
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
        if (scanner.failedForGood()) fail(describeBadToken(scanner, scanner.result().status));
    }

    void finish() {
        if (insideToken) endToken();
        if (lineHasToken) endLine();
    }
};

}  // namespace

void parsing(const ByteReader& read, std::string_view name, ReadClusterMap& map,
             std::uint32_t& clusterCount, std::uint64_t& tokenCount) {
    clusterCount = 0;
    tokenCount = 0;
    Reader reader;
    reader.name = name;
    // Entries already in the map came first, so they keep their clusters.
    forEachPlacement(map, [&reader](std::uint32_t read, std::uint32_t cluster) {
        reader.buckets.add(mixRead(read), cluster);
    });
    const auto buffer = std::make_unique_for_overwrite<char[]>(kReadSize + kReadPadding);
    for (;;) {
        const std::size_t got = read(buffer.get(), kReadSize);
        if (got == 0) break;
        // The walk reads up to 64 bytes ahead: make them readable and free of separators.
        std::memset(buffer.get() + got, 0, kReadPadding);
        reader.walk(buffer.get(), buffer.get() + got);
    }
    reader.finish();
    map = reader.buckets.finish();
    clusterCount = reader.cluster;
    tokenCount = reader.tokens;
}

std::optional<std::uint32_t> findCluster(const ReadClusterMap& map, std::uint32_t read) {
    const std::uint64_t key = mixRead(read);
    // The spans are in key order: find the first whose last key is not below the one sought.
    const auto span = std::partition_point(
        map.spans.begin(), map.spans.end(),
        [key](const EntrySpan& s) { return (s.data[s.size - 1] >> 32) < key; });
    if (span == map.spans.end()) return std::nullopt;
    const std::uint64_t* const found =
        std::lower_bound(span->data, span->data + span->size, key << 32);
    if (found == span->data + span->size || (*found >> 32) != key) return std::nullopt;
    return entryCluster(*found);
}

}  // namespace clusterscore
