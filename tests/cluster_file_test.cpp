/*
 * Checks the reader of cluster files from the bottom up: cutting a line, converting one token,
 * then whole texts with their counts, placements, notes and error messages. Most tests loop over a
 * table of inputs and expected results, and the parsing ones repeat it with several values of
 * `step`, the number of bytes handed over at a time, because no result may depend on where a piece
 * ends. The later tests build on the first two: convertToken, and split in the random test, give
 * the values that the parser is held to. contents() turns a parsed map into a std::map, so that a
 * comparison covers every placement.
 */
#include "cluster_file.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "io/escape.hpp"
#include "io/file_error.hpp"
#include "support/parsed_text.hpp"
#include "support/reader_probes.hpp"

namespace clusterscore {
namespace {

using test_support::convertToken;
using test_support::findCluster;

using test_support::parseText;

// Both hints are expected in two places with the same words: alone in
// ParsingNotes::firstTokenHint, and after "; " at the end of an error message.
const std::string kTableHint =
    "the file looks like a table (it holds tabs): clusterscore-convert turns tables and "
    "clustering tools' outputs into cluster files (a truth table of READ<TAB>LABEL as truth:FILE)";
const std::string kMmseqsHint =
    "the file looks like an MMseqs2 cluster TSV (representative TAB member): convert it with "
    "clusterscore-convert, as mmseqs:FILE after the truth table in the same call";

// An empty piece is dropped at the end and kept anywhere else: "1 2 " gives two pieces, " 1" gives
// an empty one first, and two spaces alone give two empty ones. The parsing tests show the same
// rule, where one trailing space is accepted and a leading or doubled space is an empty read
// identifier.
TEST(Split, CutsAtEveryDelimiterButTheLast) {
    const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> cases = {
        {"", {}},
        {"a", {"a"}},
        {"12 345 6", {"12", "345", "6"}},
        {"1 2 ", {"1", "2"}},
        {" 1", {"", "1"}},
        {"1  2", {"1", "", "2"}},
        {" ", {""}},
        {"  ", {"", ""}},
        {"7\t8", {"7\t8"}},
    };
    for (const auto& [text, pieces] : cases) {
        EXPECT_EQ(split(text, ' '), pieces) << '"' << text << '"';
    }
}

// The text is read as a signed 32-bit decimal, after leading white space and at most one sign, up
// to the first byte that is no digit, and the result is kept as unsigned. So "-1" gives
// 4294967295, while the text "4294967295" is out of range, and "0x10" gives 0 because the x ends
// the number.
TEST(ConvertToken, FollowsDecimalConversionRules) {
    using S = TokenStatus;
    // The literals with a zero byte are split because "\01" would be a single octal escape, and
    // have a length because a string_view made from a plain literal would end at that byte.
    const std::vector<std::pair<std::string_view, TokenValue>> cases = {
        {"5", {S::ok, 5}},
        {"+5", {S::ok, 5}},
        {"-1", {S::ok, 4294967295u}},
        {"0", {S::ok, 0}},
        {"-0", {S::ok, 0}},
        {"007", {S::ok, 7}},
        {"000000000000000000001", {S::ok, 1}},
        {"2147483647", {S::ok, 2147483647u}},
        {"-2147483648", {S::ok, 2147483648u}},
        {"12abc", {S::ok, 12}},
        {"7\t8", {S::ok, 7}},
        {"5\r", {S::ok, 5}},
        {"0x10", {S::ok, 0}},
        {"\t5", {S::ok, 5}},
        {"\v\f\r9", {S::ok, 9}},
        {std::string_view("5\0"
                          "1",
                          3),
         {S::ok, 5}},
        {"2147483648", {S::outOfRange, 0}},
        {"-2147483649", {S::outOfRange, 0}},
        {"4294967295", {S::outOfRange, 0}},
        {"99999999999999999999999999", {S::outOfRange, 0}},
        {"", {S::noDigits, 0}},
        {"-", {S::noDigits, 0}},
        {"+", {S::noDigits, 0}},
        {"\r", {S::noDigits, 0}},
        {"+-5", {S::noDigits, 0}},
        {"-\t5", {S::noDigits, 0}},
        {"abc", {S::noDigits, 0}},
        {std::string_view("\0"
                          "1",
                          2),
         {S::noDigits, 0}},
    };
    for (const auto& [token, expected] : cases) {
        const TokenValue value = convertToken(token);
        EXPECT_EQ(value.status, expected.status) << quoteForMessage(token);
        // For the other statuses the 0 in the table only fills the field, and the read is not
        // compared.
        if (expected.status == S::ok) {
            EXPECT_EQ(value.read, expected.read) << quoteForMessage(token);
        }
    }
}

struct ParseCase {
    std::string text;
    // Lines with at least one token. Empty lines are not counted and take no cluster number.
    std::uint32_t clusters;
    // Repeats count too: "3 3" has two tokens but one placement.
    std::uint64_t tokens;
    std::map<std::uint32_t, std::uint32_t> placements;  // the whole map
};

// Lists a map's placements by read, and checks on the way that the map is consistent. A failed
// check is reported against the running test, which then goes on.
std::map<std::uint32_t, std::uint32_t> contents(const ReadClusterMap& map) {
    std::map<std::uint32_t, std::uint32_t> placements;
    // emplace refuses a read that is already there, where an assignment would hide that the map
    // holds it twice.
    forEachPlacement(map, [&](std::uint32_t read, std::uint32_t cluster) {
        EXPECT_TRUE(placements.emplace(read, cluster).second) << "read listed twice in the map";
    });
    // The size that the map states must be the number of placements that the walk found.
    EXPECT_EQ(placements.size(), map.size);
    return placements;
}

// A read belongs to the first line that lists it. In "3\n4 3\n3\n" read 3 stays in cluster 0, and
// the third line places nothing new but still counts, which makes three clusters, four tokens and
// two placements.
TEST(Parsing, CountsClustersAndTokensAndPlacesFirstOccurrences) {
    // Only spaces and line feeds separate tokens. In "1 \t5\n7\t8\n" the tab before the 5 is
    // skipped as leading white space, and "7\t8" is one token that reads as 7, so there are three
    // tokens. A carriage return after digits is ignored in the same way.
    const std::vector<ParseCase> cases = {
        {"", 0, 0, {}},
        {"\n\n", 0, 0, {}},
        {"1 2 3\n4 5\n", 2, 5, {{1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}}},
        {"1 2 3\n4 5", 2, 5, {{1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}}},
        {"\n1 2\n\n\n3\n\n", 2, 3, {{1, 0}, {2, 0}, {3, 1}}},
        {"1 2 \n3 \n", 2, 3, {{1, 0}, {2, 0}, {3, 1}}},
        {"1 2\r\n3\r\n", 2, 3, {{1, 0}, {2, 0}, {3, 1}}},
        {"1 \t5\n7\t8\n", 2, 3, {{1, 0}, {5, 0}, {7, 1}}},
        {"3 3\n", 1, 2, {{3, 0}}},
        {"3\n4 3\n3\n", 3, 4, {{3, 0}, {4, 1}}},
        {"-1 +5 007 -2147483648 2147483647\n",
         1,
         5,
         {{4294967295u, 0}, {5, 0}, {7, 0}, {2147483648u, 0}, {2147483647u, 0}}},
        {"000000000000000000001 12abc 0x10\n", 1, 3, {{1, 0}, {12, 0}, {0, 0}}},
    };
    // Cutting the input at every byte exercises tokens and lines that span reads.
    for (const std::size_t step :
         {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{1} << 20}) {
        for (const ParseCase& c : cases) {
            const auto parsed = parseText(c.text, step);
            EXPECT_EQ(parsed.clusterCount, c.clusters)
                << quoteForMessage(c.text) << " step " << step;
            EXPECT_EQ(parsed.tokenCount, c.tokens) << quoteForMessage(c.text) << " step " << step;
            EXPECT_EQ(contents(parsed.map), c.placements)
                << quoteForMessage(c.text) << " step " << step;
            // Looks each read up by itself as well, since a placement that the walk finds could
            // still be missed by a lookup.
            for (const auto& [read, cluster] : c.placements) {
                EXPECT_EQ(findCluster(parsed.map, read), cluster);
            }
        }
    }
}

// The eight-byte conversion of plain tokens against the general one, for every digit count
// around its word boundaries, each token after a long number whose digits must not leak into
// it, and both inside a read and at the very start of one.
TEST(Parsing, PlainTokensOfEveryLengthConvertAsTheGeneralConversion) {
    // Eleven bytes with the space, so a step of before.size() puts the tested token at the very
    // start of the second piece. The number is below 2^31 and so in range.
    const std::string before = "1999999999 ";
    std::vector<std::string> tokens;
    // Each count gives up to three shapes, each with no sign, a minus and a plus: for three digits
    // 007, 999 and 100.
    for (std::size_t digits = 1; digits <= 12; ++digits) {
        for (const char* const sign : {"", "-", "+"}) {
            std::string zeros = sign;
            zeros.append(digits - 1, '0').push_back('7');
            std::string nines = sign;
            nines.append(digits, '9');
            std::string power = sign;
            power.append(1, '1').append(digits - 1, '0');
            tokens.push_back(zeros);
            // The limits keep the tokens in range: 999999999 fits in 31 bits and ten nines do not,
            // while 1000000000 fits and the next power of ten does not. The zeros need no limit,
            // as their value stays 7.
            if (digits <= 9) tokens.push_back(nines);
            if (digits <= 10) tokens.push_back(power);
        }
    }
    // Both ends of the signed range, then digits that all differ, which would show a digit put in
    // the wrong place.
    tokens.insert(tokens.end(), {"2147483647", "-2147483648", "1234567890", "-987654321"});
    for (const std::string& token : tokens) {
        const TokenValue value = convertToken(token);
        // Stops the test here, since a token that the general conversion refuses has no value to
        // compare the parser with.
        ASSERT_EQ(value.status, TokenStatus::ok) << token;
        std::map<std::uint32_t, std::uint32_t> expected = {{1999999999u, 0}};
        expected.emplace(value.read, 0);
        for (const std::size_t step : {before.size(), std::size_t{1} << 20}) {
            const auto parsed = parseText(before + token + "\n", step);
            EXPECT_EQ(contents(parsed.map), expected) << token << " step " << step;
        }
    }
}

// A note is taken for a token that converts but has other bytes after its digits. Such a token is
// accepted, so the parser reports a count and the details of the first one instead of an error.
TEST(Parsing, NotesTokensWithBytesAfterTheirDigits) {
    struct NotesCase {
        std::string text;
        std::uint64_t count;
        std::uint64_t firstLine;
        // As shown in a message, so at most its first 48 bytes.
        std::string firstToken;
        std::uint32_t firstRead;
        // Belongs to the first noted token alone: after "4abc" it stays empty, although "5\t6"
        // later on the line holds a tab.
        std::string firstTokenHint = "";
    };
    // 101 bytes that read as 9, long enough for the shown token to be cut.
    const std::string longTail = std::string(1, '9').append(100, 'z');
    // The third case counts "4abc", "5\t6" and "7x\r". In the fourth, the carriage return stands
    // before a space and not at the line's end, so it does count. "5\t5" looks like MMseqs2 output
    // only at the start of a line; after "1 " it gets the table hint.
    const NotesCase cases[] = {
        {"1 2\n3 4\n", 0, 0, "", 0},
        // A carriage return that ends a line is a Windows line ending, not a stray byte.
        {"1 2\r\n3\r\n4\r", 0, 0, "", 0},
        {"1 2\n\n3 4abc 5\t6\n7x\r\n", 3, 3, "4abc", 4},
        {"1 5\r 6\n", 1, 1, "5\r", 5},
        {"-1x\n", 1, 1, "-1x", 4294967295u},
        {longTail + "\n", 1, 1, longTail.substr(0, 48), 9},
        // Numbered names in another tool's output, or a table: the hint of a bad token.
        {"7 8\n5\t5\n5\t6\n", 2, 2, "5\t5", 5, kMmseqsHint},
        {"1\tA\n2\tA\n", 2, 1, "1\tA", 1, kTableHint},
        {"1 5\t5\n", 1, 1, "5\t5", 5, kTableHint},
    };
    for (const std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
        for (const NotesCase& c : cases) {
            std::string trace = quoteForMessage(c.text);
            trace += " step ";
            trace += std::to_string(step);
            SCOPED_TRACE(trace);
            ReadClusterMap map;
            std::uint32_t clusters = 0;
            std::uint64_t tokens = 0;
            ParsingNotes notes;
            parsing(ByteSource{"t", test_support::textReader(c.text, step)}, map, clusters, tokens,
                    &notes);
            EXPECT_EQ(notes.tokensWithIgnoredBytes, c.count);
            // With nothing noted, the remaining fields are left unchecked.
            if (c.count == 0) continue;
            EXPECT_EQ(notes.firstLine, c.firstLine);
            EXPECT_EQ(notes.firstToken, c.firstToken);
            // The long token is the only one here that shows 48 bytes, so that length stands for
            // having been cut.
            EXPECT_EQ(notes.firstTokenCut, c.firstToken.size() == 48);
            EXPECT_EQ(notes.firstRead, c.firstRead);
            EXPECT_EQ(notes.firstTokenHint, c.firstTokenHint);
        }
    }
}

// Each message names the file, the line counted from 1, and the token, with control and non-ASCII
// bytes escaped so that input bytes cannot act on a terminal. The first bad token ends the parsing
// with an InputError.
TEST(Parsing, RejectsBadTokensWithFileLineAndToken) {
    // Tokens of 100000 bytes span many pieces at the smaller steps, and the message must still
    // show just the first 48 bytes, with the dots outside the quotes.
    const std::string longJunk(100000, 'x');
    // Far beyond any integer type, so the conversion has to call it out of range without wrapping
    // round to some valid read.
    const std::string longNumber = "1 " + std::string(100000, '9') + "\n";
    // A line with a single space is not empty: it holds one empty token. A line with a lone
    // carriage return is not empty either: its token has no digits. In "5 -" the bad token ends
    // with the file, without a line feed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1  2\n", "test.txt:1: empty read identifier"},
        {" 1\n", "test.txt:1: empty read identifier"},
        {"1\n \n", "test.txt:2: empty read identifier"},
        {"1\n\r\n", "test.txt:2: invalid read identifier \"\\r\": it has no decimal digits"},
        {"1 \r\n", "test.txt:1: invalid read identifier \"\\r\": it has no decimal digits"},
        {"\n\n4 abc 5\n", "test.txt:3: invalid read identifier \"abc\": it has no decimal digits"},
        {"5 -", "test.txt:1: invalid read identifier \"-\": it has no decimal digits"},
        {"\x1b]0;owned\x07\n",
         "test.txt:1: invalid read identifier \"\\x1b]0;owned\\x07\": it has no decimal digits"},
        {"\xc3\xa9\n",
         "test.txt:1: invalid read identifier \"\\xc3\\xa9\": it has no decimal digits"},
        {"2147483648\n", "test.txt:1: read identifier \"2147483648\" is out of range"},
        {"1\n2\n-2147483649 3\n", "test.txt:3: read identifier \"-2147483649\" is out of range"},
        {"4294967295\n", "test.txt:1: read identifier \"4294967295\" is out of range"},
        {longJunk, "test.txt:1: invalid read identifier \"" + std::string(48, 'x') +
                       "\"...: it has no decimal digits"},
        {longNumber,
         "test.txt:1: read identifier \"" + std::string(48, '9') + "\"... is out of range"},
    };
    for (const std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
        for (const auto& [text, message] : cases) {
            try {
                parseText(text, step);
                // Reached only when parseText does not throw.
                ADD_FAILURE() << "no error for " << quoteForMessage(text.substr(0, 60));
            } catch (const InputError& error) {
                // Compares the start of the message only, because a hint may follow; the next test
                // checks hints in full.
                EXPECT_EQ(std::string(error.what()).substr(0, message.size()), message)
                    << "step " << step;
            }
        }
    }
}

// A bad token's message says what the file looks like when the token shows it, and what to do.
TEST(Parsing, NamesTheLikelyCauseOfABadToken) {
    // An expected message is put together from the line, the quoted token, this reason and, where
    // one applies, a hint.
    const std::string noDigits = ": it has no decimal digits";
    const std::string ucHint =
        "; the file looks like VSEARCH --uc output: convert it with clusterscore-convert, as "
        "uc:FILE after the truth table in the same call";
    const std::string cdhitHint =
        "; the file looks like CD-HIT output (a .clstr file): convert it with "
        "clusterscore-convert, as cdhit:FILE after the truth table in the same call";
    const std::string bomHint =
        "; the file starts with a UTF-8 byte-order mark, which a cluster file must not hold: save "
        "it without one";
    const std::string blankLineHint =
        "; this is a blank line with a Windows line ending (a carriage return alone): remove "
        "blank lines, or convert the line endings with dos2unix";
    const std::string trailingSpaceHint =
        "; the line ends in a space and a Windows line ending (a carriage return after the "
        "space): convert the line endings with dos2unix";
    // 40 bytes of name, a tab and 7 bytes of the second name fill the 48 that a message shows.
    // Those 7 agree with the start of the first name, which is enough for the MMseqs2 hint.
    const std::string longName(40, 'r');
    // Tabs do not cut tokens, so a whole tab-separated line is quoted as one, while ">Cluster 0"
    // is cut at its space. One carriage return after the second name still passes as a line
    // ending; with two, the columns differ and the table hint comes instead. A byte-order mark
    // takes precedence over the ">Cluster" behind it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {">Cluster 0\n0\t310nt, >read_1... *\n",
         "1: invalid read identifier \">Cluster\"" + noDigits + cdhitHint},
        {"S\t0\t310\t*\t*\t*\t*\t*\tread_1\t*\n",
         "1: invalid read identifier \"S\\t0\\t310\\t*\\t*\\t*\\t*\\t*\\tread_1\\t*\"" + noDigits +
             ucHint},
        {"1 2\nN\t*\t298\t*\t*\t*\t*\t*\tread_3\t*\n",
         "2: invalid read identifier \"N\\t*\\t298\\t*\\t*\\t*\\t*\\t*\\tread_3\\t*\"" + noDigits +
             ucHint},
        {"read_1\tread_1\nread_1\tread_2\n",
         "1: invalid read identifier \"read_1\\tread_1\"" + noDigits + "; " + kMmseqsHint},
        {"read_1\tread_1\r\nread_1\tread_2\r\n",
         "1: invalid read identifier \"read_1\\tread_1\\r\"" + noDigits + "; " + kMmseqsHint},
        {"read_1\tread_1\r\r\n",
         "1: invalid read identifier \"read_1\\tread_1\\r\\r\"" + noDigits + "; " + kTableHint},
        // Names longer than a message shows: the member as far as it is shown.
        {longName + "\t" + longName + "\n", "1: invalid read identifier \"" + longName + "\\t" +
                                                longName.substr(0, 7) + "\"..." + noDigits + "; " +
                                                kMmseqsHint},
        // Two columns that differ, or the tools' line shapes anywhere but at a line's start:
        // a table; no tab and no line start: no hint.
        {"read_1\tA\n", "1: invalid read identifier \"read_1\\tA\"" + noDigits + "; " + kTableHint},
        {"H\tx\n", "1: invalid read identifier \"H\\tx\"" + noDigits + "; " + kTableHint},
        {"1 S\t0\t310\n",
         "1: invalid read identifier \"S\\t0\\t310\"" + noDigits + "; " + kTableHint},
        {"1 r\tr\n", "1: invalid read identifier \"r\\tr\"" + noDigits + "; " + kTableHint},
        {"1 >Cluster 0\n", "1: invalid read identifier \">Cluster\"" + noDigits},
        {"\xEF\xBB\xBF>Cluster 0\n",
         "1: invalid read identifier \"\\xef\\xbb\\xbf>Cluster\"" + noDigits + bomHint},
        {"\xEF\xBB\xBF"
         "1 2\n",
         "1: invalid read identifier \"\\xef\\xbb\\xbf1\"" + noDigits + bomHint},
        // A carriage return alone: a blank line, or after a trailing space, of a Windows file.
        {"1\n\r\n", "2: invalid read identifier \"\\r\"" + noDigits + blankLineHint},
        {"\r", "1: invalid read identifier \"\\r\"" + noDigits + blankLineHint},
        {"1 2 \r\n3\r\n", "1: invalid read identifier \"\\r\"" + noDigits + trailingSpaceHint},
        {"1\n2 \r", "2: invalid read identifier \"\\r\"" + noDigits + trailingSpaceHint},
        {"1 \r 2\n", "1: invalid read identifier \"\\r\"" + noDigits},
        {"\r 2\n", "1: invalid read identifier \"\\r\"" + noDigits},
    };
    // A hint depends on the bytes around the token, such as the start of the line or a line feed
    // after a carriage return. Small steps put those in another piece than the token.
    for (const std::size_t step : {std::size_t{1}, std::size_t{5}, std::size_t{1} << 20}) {
        for (const auto& [text, message] : cases) {
            try {
                parseText(text, step);
                ADD_FAILURE() << "no error for " << quoteForMessage(text);
            } catch (const InputError& error) {
                // The whole message is compared here, hint included, so a change of wording in the
                // reader has to be made in this table too.
                EXPECT_EQ(error.what(), "test.txt:" + message)
                    << quoteForMessage(text) << " step " << step;
            }
        }
    }
}

// Compares the reader with a direct transcription of the format rules on random files full of
// repeats, signs and odd spacing, large enough to fill and thin buckets.
TEST(Parsing, AgreesWithALineByLineReadingOnLargeRandomFiles) {
    // The fixed seed makes a failure repeatable with the same standard library.
    std::mt19937 random(12345);
    // File 0 draws from all 32-bit reads, so repeats are rare. File 1 draws from 1000 reads, so
    // nearly every token is a repeat. File 2 is like file 0 with read 42 added to each line that
    // has tokens.
    for (const int fileNumber : {0, 1, 2}) {
        std::string text;
        std::uniform_int_distribution<std::uint32_t> anyRead;
        std::uniform_int_distribution<std::uint32_t> fewReads(0, 999);
        for (int line = 0; line < 30000; ++line) {
            if (random() % 10 == 0) text += '\n';  // an empty line
            // Between 1 and 12 tokens, 6.5 on average, which makes about 195000 drawn tokens in a
            // file.
            const int size = 1 + static_cast<int>(random() % 12);
            for (int t = 0; t < size; ++t) {
                const std::uint32_t read = fileNumber == 1 ? fewReads(random) : anyRead(random);
                // A read of 2^31 or more has to be written as a negative number, since its
                // unsigned text would be out of range: 4294967295 becomes -1.
                const auto value = static_cast<std::int32_t>(read);
                // A plus goes only before a number without a minus, because "+-5" has no digits by
                // the conversion's rules.
                if (value >= 0 && random() % 50 == 0) text += '+';
                text += std::to_string(value);
                if (t + 1 < size) text += ' ';
            }
            if (fileNumber == 2) text += " 42";  // one read on every line
            // One line in seven ends in a space, which must not add a token.
            text += random() % 7 == 0 ? " \n" : "\n";
        }
        std::map<std::uint32_t, std::uint32_t> expected;
        std::uint64_t tokens = 0;
        std::uint32_t cluster = 0;
        for (const std::string_view line : split(text, '\n')) {
            const auto pieces = split(line, ' ');
            // An empty line has no pieces and does not use up a cluster number, just as in the
            // parser.
            if (pieces.empty()) continue;
            for (const std::string_view piece : pieces) {
                // emplace leaves an existing entry alone, so the first line that lists a read
                // keeps it.
                expected.emplace(convertToken(piece).read, cluster);
                ++tokens;
            }
            ++cluster;
        }
        // An odd step shifts the cuts against any block whose size is a power of two, so they fall
        // at ever different places in tokens and lines.
        for (const std::size_t step : {std::size_t{4093}, std::size_t{1} << 20}) {
            const auto parsed = parseText(text, step);
            EXPECT_EQ(parsed.clusterCount, cluster);
            EXPECT_EQ(parsed.tokenCount, tokens);
            EXPECT_EQ(contents(parsed.map), expected) << "file " << fileNumber;
        }
    }
}

// Repeats must raise the token count without adding entries to the map or moving a read to a later
// cluster.
TEST(Parsing, KeepsOneEntryForAReadRepeatedAMillionTimes) {
    std::string text;
    for (int i = 0; i < 1000000; ++i)
        text += "7 ";
    // The first line ends with 8, and the second lists 7 again and then 9. That makes 1000000 + 1
    // + 2 = 1000003 tokens, and cluster 1 holds 9 alone, since 7 stays in cluster 0.
    text += "8\n7 9\n";
    const auto parsed = parseText(text);
    EXPECT_EQ(parsed.tokenCount, 1000003u);
    EXPECT_EQ(parsed.clusterCount, 2u);
    EXPECT_EQ(contents(parsed.map),
              (std::map<std::uint32_t, std::uint32_t>{{7, 0}, {8, 0}, {9, 1}}));
}

}  // namespace
}  // namespace clusterscore
