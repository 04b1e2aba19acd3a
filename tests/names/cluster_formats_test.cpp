/*
 * Checks how cluster files become memberships: literal text in the cdhit, uc, mmseqs, truth and
 * truthReversed formats goes through the parser, and what reaches the callback is flattened to
 * strings and compared with a list written by hand. Two helpers carry much of this, one returning
 * the memberships seen and the other running the first to return its error message. Both serve the
 * text in small pieces, so lines get cut between reads. Other tests use the batch interface
 * directly, compare large reads with single-byte ones, or try the name suffix and column word
 * functions on their own.
 */
#include "names/cluster_formats.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "io/file_error.hpp"
#include "support/memberships.hpp"
#include "support/text_input.hpp"

namespace clusterscore {
namespace {

// One membership as text: "CLUSTER READ@LINE", or "* READ@LINE" for a cluster of its own.
std::vector<std::string> parse(InputFormat format, const std::string& text,
                               InputNotes* notes = nullptr, const TableRules& header = {}) {
    // The reader below serves the text five bytes at a time, so a longer line arrives in several
    // reads and the parser has to join it.
    std::vector<std::string> seen;
    const InputNotes found = test_support::parseMemberships(
        format, test_support::textReader(text, 5), "in.txt",
        [&](const Membership& m) {
            // An empty cluster key and the ownCluster flag must go together in both directions; a
            // parser that set one without the other fails here, whatever the test is about.
            EXPECT_EQ(m.ownCluster, m.cluster.empty());
            // The views are copied into strings at once, since they point into the parser's input
            // and need not outlive the callback.
            seen.push_back((m.ownCluster ? std::string("*") : std::string(m.cluster)) + " " +
                           std::string(m.read) + "@" + std::to_string(m.line));
        },
        header);
    // Reached only when parsing succeeds: after an error the caller's notes keep their old values.
    // The whole struct is replaced, so notes reused for a second input do not add up.
    if (notes) *notes = found;
    return seen;
}

// Gives back the message of the InputError, or "no error", so that input accepted by mistake shows
// up as a plain mismatch. An exception of another type is not caught and fails the test.
std::string parseError(InputFormat format, const std::string& text) {
    try {
        parse(format, text);
    } catch (const InputError& error) {
        return error.what();
    }
    return "no error";
}

using Seen = std::vector<std::string>;

TEST(ConvertFormats, CdhitMembers) {
    const std::string clstr =
        ">Cluster 0\n"
        "0\t1234nt, >readA... *\n"
        "1\t1200nt, >readB... at +/95.00%\n"
        "2\t1100nt, >read.with...dots... at -/99.10%\n"
        ">Cluster 1\n"
        "0\t310aa, >prot1 kinase domain... *\n"
        "1\t300aa, >prot2... at 80.33%\n"
        "\n"
        ">Cluster 7\n"
        "0\t90nt, >x... at 1:90:1:90/+/100.00%\n";
    EXPECT_EQ(parse(InputFormat::cdhit, clstr),
              (Seen{"0 readA@2", "0 readB@3", "0 read.with...dots@4", "1 prot1@6", "1 prot2@7",
                    "7 x@10"}));
    // CRLF line ends read the same
    EXPECT_EQ(parse(InputFormat::cdhit, ">Cluster 3\r\n0\t5nt, >r... *\r\n"), (Seen{"3 r@2"}));
}

// The first name has exactly 19 characters and counts as being at the cut. The third also fills 19
// characters, but its first word ends after 10, so it was not shortened. In the second input a
// 20-character name stands beside one of 19, which rules out a cut at 19.
TEST(ConvertFormats, CdhitNotesNamesAtTheCut) {
    InputNotes notes;
    parse(InputFormat::cdhit,
          ">Cluster 0\n0\t9nt, >abcdefghijklmnopqrs... *\n1\t9nt, >short... at 90.00%\n"
          "2\t9nt, >abcdefghij klmnopqr... at 90.00%\n",
          &notes);
    EXPECT_EQ(notes.names, 3u);
    EXPECT_EQ(notes.namesAtCdhitCut, 1u);  // the one with a space keeps its whole first word
    EXPECT_TRUE(cdhitNamesLookTruncated(notes));
    parse(InputFormat::cdhit,
          ">Cluster 0\n0\t9nt, >abcdefghijklmnopqrs... *\n1\t9nt, >abcdefghijklmnopqrst... *\n",
          &notes);
    EXPECT_FALSE(cdhitNamesLookTruncated(notes)) << "a longer name shows there was no cut";
}

TEST(ConvertFormats, UcRecords) {
    const std::string uc =
        "S\t0\t100\t*\t*\t*\t*\t*\tq1 sample=1\t*\n"
        "H\t0\t98\t99.0\t+\t0\t0\t98M\tq2\tq1\n"
        "N\t*\t80\t*\t*\t*\t*\t*\tq3\t*\n"
        "S\t1\t100\t*\t*\t*\t*\t*\tq4\t*\n"
        "N\t*\t80\t*\t*\t*\t*\t*\tq5\t*\n"
        "H\t0\t97\t98.0\t-\t0\t0\t97M\tq6\tq1\n"
        "C\t0\t3\t99.0\t*\t*\t*\t*\tq1\t*\n"
        "C\t1\t1\t*\t*\t*\t*\t*\tq4\t*\n";
    EXPECT_EQ(parse(InputFormat::uc, uc),
              (Seen{"0 q1@1", "0 q2@2", "* q3@3", "1 q4@4", "* q5@5", "0 q6@6"}));
    // columns split the same wherever their tabs fall in the line (16 bytes are looked at
    // together)
    for (std::size_t pad = 0; pad < 40; ++pad) {
        // The third column and the name both grow with pad. The tab after the third column moves
        // from offset 5 to offset 44, so it passes each place within a 16-byte group at least
        // twice. At pad 0 the third column is empty, which is accepted.
        const std::string label = std::string("r").append(pad, 'x');
        const std::string line = "H\t12\t" + std::string(pad, '9') + "\t*\t*\t*\t*\t*\t" + label +
                                 " desc\t" + label + "\n";
        // The name column holds the label followed by " desc", and only the first word may come
        // back.
        EXPECT_EQ(parse(InputFormat::uc, line), Seen{std::string("12 ").append(label).append("@1")})
            << pad;
    }
}

TEST(ConvertFormats, PairTables) {
    const std::string pairs = "a\tb\na\tc\n\nd\td\n";
    EXPECT_EQ(parse(InputFormat::mmseqs, pairs), (Seen{"a b@1", "a c@2", "d d@4"}));
    EXPECT_EQ(parse(InputFormat::truthReversed, pairs), (Seen{"a b@1", "a c@2", "d d@4"}));
    EXPECT_EQ(parse(InputFormat::truth, pairs), (Seen{"b a@1", "c a@2", "d d@4"}));
    // no line feed after the last line
    EXPECT_EQ(parse(InputFormat::truth, "r1\tsp. 1\nr2\tsp. 2"),
              (Seen{"sp. 1 r1@1", "sp. 2 r2@2"}));
    // Empty input is valid and gives no memberships, rather than an error.
    EXPECT_EQ(parse(InputFormat::truth, ""), Seen{});
}

// A header line, comments and a byte-order mark never become reads.
TEST(ConvertFormats, HeadersCommentsAndByteOrderMarks) {
    // The UTF-8 byte-order mark, kept as a string of its own so that cases can place it at the
    // start or in the middle of the input.
    const std::string bom = "\xef\xbb\xbf";
    struct Case {
        InputFormat format;
        std::string input;
        HeaderRule header;
        Seen memberships;
        // The line number of the header that was dropped, or 0 when no line was taken as one.
        std::uint64_t headerLine;
    };
    // Detection looks at the column that holds the read, so "r1<TAB>gene" stays data although its
    // label could be a heading. Comment lines before the header do not use up the chance to find
    // it, but a data line does: "read<TAB>gene" after "r1<TAB>A" is a membership. For mmseqs, skip
    // drops "rep<TAB>member" but keeps a first line that pairs a name with itself, as "r1<TAB>r1"
    // does, because that is a real membership.
    const Case cases[] = {
        {InputFormat::truth, "read\tgene\nr1\tA\n", HeaderRule::detect, {"A r1@2"}, 1},
        {InputFormat::truth, "Read_ID\tspecies\nr1\tA\n", HeaderRule::detect, {"A r1@2"}, 1},
        {InputFormat::truth, bom + "read\tgene\r\nr1\tA\r\n", HeaderRule::detect, {"A r1@2"}, 1},
        {InputFormat::truth,
         "# from the sample sheet\nread\tgene\nr1\tA\n",
         HeaderRule::detect,
         {"A r1@3"},
         2},
        {InputFormat::truthReversed, "label\tread\nA\tr1\n", HeaderRule::detect, {"A r1@2"}, 1},
        {InputFormat::mmseqs,
         "representative\tmember\nr1\tr2\n",
         HeaderRule::detect,
         {"r1 r2@2"},
         1},
        // a first line of names is data; only a name that is a column word makes a header
        {InputFormat::truth, "r1\tgene\nr2\tA\n", HeaderRule::detect, {"gene r1@1", "A r2@2"}, 0},
        {InputFormat::truth, "read\tgene\nr1\tA\n", HeaderRule::keep, {"gene read@1", "A r1@2"}, 0},
        {InputFormat::truth, "READ\tA\nr1\tA\n", HeaderRule::keep, {"A READ@1", "A r1@2"}, 0},
        {InputFormat::truth, "sample_7\tA\nr1\tA\n", HeaderRule::skip, {"A r1@2"}, 1},
        {InputFormat::truthReversed, "A\tsample_7\nA\tr1\n", HeaderRule::skip, {"A r1@2"}, 1},
        {InputFormat::mmseqs, "r1\tr1\nr1\tr2\n", HeaderRule::skip, {"r1 r1@1", "r1 r2@2"}, 0},
        {InputFormat::mmseqs, "rep\tmember\nr1\tr2\n", HeaderRule::skip, {"r1 r2@2"}, 1},
        {InputFormat::mmseqs, "rep\tmember\n", HeaderRule::keep, {"rep member@1"}, 0},
        {InputFormat::truth,
         "r1\tA\nread\tgene\n",
         HeaderRule::detect,
         {"A r1@1", "gene read@2"},
         0},
        // a byte-order mark goes in every format, and only at the start
        {InputFormat::truth,
         bom + "r1\tA\n" + bom + "r2\tA\n",
         HeaderRule::detect,
         {"A r1@1", "A " + bom + "r2@2"},
         0},
        {InputFormat::mmseqs, bom + "r1\tr1\n", HeaderRule::detect, {"r1 r1@1"}, 0},
        {InputFormat::cdhit,
         bom + ">Cluster 0\n0\t5nt, >r1... *\n",
         HeaderRule::detect,
         {"0 r1@2"},
         0},
        {InputFormat::uc,
         bom + "# vsearch\nS\t0\t5\t*\t*\t*\t*\t*\tr1\t*\n",
         HeaderRule::detect,
         {"0 r1@2"},
         0},
        {InputFormat::truth, bom, HeaderRule::detect, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        InputNotes notes;
        // The HeaderRule converts to the TableRules that the helper takes, leaving the other rules
        // at their defaults.
        EXPECT_EQ(parse(c.format, c.input, &notes, c.header), c.memberships);
        EXPECT_EQ(notes.headerLine, c.headerLine);
    }
    // The header's text is kept as well, tab included and without its line feed. No rule is passed
    // here, so this also shows that detection is the default.
    InputNotes notes;
    parse(InputFormat::truth, "read\tgene\nr1\tA\n", &notes);
    EXPECT_EQ(notes.header, "read\tgene");
}

// A size suffix is ";size=", at least one digit and at most one closing ";", and a mate suffix is
// "/1" or "/2"; both count only at the very end of the name. Neither is dropped if that would
// leave an empty name, so "/1" and ";size=3" stay whole.
TEST(ReadNameSuffixes, DroppedWhereANameStaysBeforeThem) {
    struct Case {
        std::string name;
        NameSuffixes drop;
        std::string kept;
    };
    const NameSuffixes size{.size = true};
    const NameSuffixes mate{.mate = true};
    const NameSuffixes both{.size = true, .mate = true};
    // Size is tried once, then mate once. "r1/2;size=3" loses the size, then "/2", and ends as
    // "r1". In "r1;size=3/2" the size is not at the end when it is tried, so only "/2" goes and
    // "r1;size=3" remains. Dropping once also explains why "r1/1/2" becomes "r1/1".
    const Case cases[] = {
        {"r1;size=3", size, "r1"},
        {"r1;size=3;", size, "r1"},
        {"r1;size=1234567", size, "r1"},
        {"r1;size=", size, "r1;size="},
        {"r1;size=3;;", size, "r1;size=3;;"},
        {"r1;size=x3", size, "r1;size=x3"},
        {";size=3", size, ";size=3"},
        {"r1;size=3/1", size, "r1;size=3/1"},
        {"r1/1", size, "r1/1"},
        {"r1/1", mate, "r1"},
        {"r1/2", mate, "r1"},
        {"r1/3", mate, "r1/3"},
        {"r1/12", mate, "r1/12"},
        {"/1", mate, "/1"},
        {"r1/1/2", mate, "r1/1"},
        {"r1;size=3", mate, "r1;size=3"},
        {"r1/2;size=3", both, "r1"},
        {"r1/2;size=3;", both, "r1"},
        {"r1;size=3/2", both, "r1;size=3"},
        {"r1", both, "r1"},
        {"r1;size=3", {}, "r1;size=3"},
    };
    for (const Case& c : cases) {
        // Several names appear with more than one choice of suffixes, so the trace names the
        // choice too.
        SCOPED_TRACE(c.name + (c.drop.size ? " size" : "") + (c.drop.mate ? " mate" : ""));
        EXPECT_EQ(withoutSuffixes(c.name, c.drop), c.kept);
    }
}

// Every format's read names lose their suffixes; the clusters keep their keys, which tell
// clusters apart as they are written.
TEST(ConvertFormats, SuffixesDroppedFromEveryFormatsReads) {
    TableRules rules;
    rules.drop = {.size = true, .mate = true};
    EXPECT_EQ(parse(InputFormat::cdhit, ">Cluster 0\n0\t5nt, >a/1;size=2... *\n", nullptr, rules),
              (Seen{"0 a@2"}));
    // For "b/2 desc" the description has to go before the suffix, since "/2" is at the end only
    // once the name is down to its first word.
    EXPECT_EQ(parse(InputFormat::uc,
                    "S\t0\t5\t*\t*\t*\t*\t*\ta;size=2\t*\n"
                    "N\t*\t5\t*\t*\t*\t*\t*\tb/2 desc\t*\n",
                    nullptr, rules),
              (Seen{"0 a@1", "* b@2"}));
    // The representative a/1 appears both as a key and as a read: the key stays "a/1" while the
    // read becomes "a". The second line ends in CRLF, and a carriage return left in place would
    // hide the "/2".
    EXPECT_EQ(parse(InputFormat::mmseqs, "a/1\ta/1\na/1\tb/2\r\nc/1\tc/1\n", nullptr, rules),
              (Seen{"a/1 a@1", "a/1 b@2", "c/1 c@3"}));
    EXPECT_EQ(parse(InputFormat::truth, "read\tlabel\na;size=1\tL/1\n", nullptr, rules),
              (Seen{"L/1 a@2"}));
    // Columns are given as text and count from 1. Here the read comes from the third column and
    // the label from the first, and the suffix is dropped from the chosen read column.
    rules.readColumn = "3";
    rules.labelColumn = "1";
    EXPECT_EQ(parse(InputFormat::truth, "L\tx\ta/2\n", nullptr, rules), (Seen{"L a@1"}));
    // Past many batches, each name as the same input without its suffixes gives it.
    std::string sized;
    std::string plain;
    for (int i = 0; i < 3000; ++i) {
        // This part is shared by both inputs: for i = 8 it is "1<TAB>read8", which becomes
        // "c1<TAB>read8/1;size=8" in one text and "c1<TAB>read8" in the other. Lines match one to
        // one, so the line numbers must agree as well.
        const std::string line = std::to_string(i / 7).append("\tread").append(std::to_string(i));
        sized.append("c").append(line).append(i % 2 == 0 ? "/1" : "/2");
        sized.append(";size=").append(std::to_string(i)).append("\n");
        plain.append("c").append(line).append("\n");
    }
    // Start from fresh rules, or the column choice made above would still apply to these
    // two-column lines.
    rules = TableRules{};
    rules.drop = {.size = true, .mate = true};
    EXPECT_EQ(parse(InputFormat::truthReversed, sized, nullptr, rules),
              parse(InputFormat::truthReversed, plain));
    // Without the rules the two texts must differ; otherwise the equality above would prove
    // nothing.
    EXPECT_NE(parse(InputFormat::truthReversed, sized), parse(InputFormat::truthReversed, plain));
}

// Case does not matter, and an underscore, a hyphen or a space may join the parts of a word. A
// word with something added, such as "readA" or "read_01", is a name and not a heading, as is the
// empty string.
TEST(ConvertFormats, ColumnWords) {
    for (const char* word : {"read", "Read", "READ_ID", "read-name", "seq id", "qseqid", "member"})
        EXPECT_TRUE(isColumnWord(word)) << word;
    for (const char* word : {"r1", "read_01", "readA", "", "m54006/1/ccs", "ids_and_more_words"})
        EXPECT_FALSE(isColumnWord(word)) << word;
}

// Memberships are handed out in batches that point into the input's blocks: the views must
// stay right across block boundaries, however the source splits its reads.
TEST(ConvertFormats, LargeInputsCrossBlocksIntact) {
    std::string text;
    Seen expected;
    for (int i = 0; i < 120'000; ++i) {
        // Between 0 and 6 extra letters vary the line length, so that line ends do not settle into
        // a fixed pattern against the block size. For i = 9 the line is "read_9xx<TAB>label_9",
        // expected as "label_9 read_9xx@10".
        const std::string read = "read_" + std::to_string(i) + std::string(i % 7, 'x');
        const std::string label = "label_" + std::to_string(i % 97);
        text += read + "\t" + label + "\n";
        expected.push_back(label + " " + read + "@" + std::to_string(i + 1));
    }
    // One step is a power of two; the other is odd, so its reads end at shifting offsets relative
    // to 64 KiB.
    for (const std::size_t step : {std::size_t{1} << 16, std::size_t{4093}}) {
        SCOPED_TRACE(step);
        Seen seen;
        parseClusterBatches(InputFormat::truth, test_support::textReader(text, step), "in.txt",
                            [&](std::span<const Membership> batch) {
                                for (const Membership& m : batch)
                                    seen.push_back(std::string(m.cluster) + " " +
                                                   std::string(m.read) + "@" +
                                                   std::to_string(m.line));
                            });
        EXPECT_EQ(seen, expected);
    }
}

// Plain pair lines are split in one pass over the buffer, the others line by line; an input
// read a byte at a time never leaves a line whole in the buffer, and so takes the second way
// only. Each unusual line, among plain ones, must read the same both ways: memberships, notes
// and the first error with its line.
TEST(ConvertFormats, PairTablesReadAsLineByLine) {
    const auto read = [](InputFormat format, const std::string& text, HeaderRule header,
                         std::size_t step) {
        // Everything that can be observed goes into one string: the memberships delivered before
        // an error, the error and the notes. After an error the notes are still as constructed,
        // because the assignment never happened. The "|" keeps names with spaces apart, as in "r
        // c<TAB>c d".
        std::string seen;
        InputNotes notes;
        try {
            notes = test_support::parseMemberships(
                format, test_support::textReader(text, step), "in.txt",
                [&](const Membership& m) {
                    seen += std::string(m.cluster) + "|" + std::string(m.read) + "@" +
                            std::to_string(m.line) + (m.ownCluster ? " own" : "") + "\n";
                },
                header);
        } catch (const InputError& error) {
            seen += error.what();
        }
        return seen + "names " + std::to_string(notes.names) + " columns " +
               std::to_string(notes.columns) + " header " + std::to_string(notes.headerLine) + " " +
               notes.header;
    };
    // Carriage returns inside and at the end of columns, comment marks, missing, extra and empty
    // columns, a header and a byte-order mark. The bytes 0x89 and 0x8a in the last entry differ
    // from tab and line feed only in their top bit and must not be taken for them.
    const std::string unusual[] = {
        "",
        "\r",
        "#c\td",
        "# x",
        "r\r\tc",
        "r\tc\r",
        "r\tc\r\r",
        "r\r\r\tc",
        "\r\tc",
        "r\t\r",
        "r\tc\td",
        "r\t\td",
        "r",
        "\tc",
        "r\t",
        "\t",
        "\t\t",
        "read\tlabel",
        "r\t#c",
        "r c\tc d",
        "#",
        "\xef\xbb\xbfr\tc",
        "r\x89\t\x8a",
    };
    const std::string plain = "p1\tA\np2\tB\np3\tA\n";
    for (const InputFormat format :
         {InputFormat::mmseqs, InputFormat::truth, InputFormat::truthReversed}) {
        for (const HeaderRule header : {HeaderRule::detect, HeaderRule::keep}) {
            for (const std::string& line : unusual) {
                // Each line is tried between plain lines, as the first line, where the header and
                // byte-order mark rules apply, and as the last one without a line feed.
                for (const std::string& text :
                     {plain + line + "\n" + plain, line + "\n" + plain, plain + line}) {
                    SCOPED_TRACE(formatEntry(format).name);
                    SCOPED_TRACE(text);
                    // These texts are far shorter than 64 KiB, so the first call can get the text
                    // in one read. Only agreement is checked here; what the right result is comes
                    // from the other tests.
                    EXPECT_EQ(read(format, text, header, 1 << 16), read(format, text, header, 1));
                }
            }
        }
    }
}

TEST(ConvertFormats, MalformedLinesNameTheLine) {
    struct Case {
        InputFormat format;
        std::string input;
        std::string error;
    };
    // Whole messages are compared, since users see them: file, line, then the fault, with tabs in
    // quoted input shown as \t. A trailing tab opens another, empty column, so the second uc line
    // has 11. For the same reason "r1<TAB>" has its two columns and fails on the empty one
    // instead, which is the cluster in truth and the read in truthReversed.
    const Case cases[] = {
        {InputFormat::cdhit, "0\t5nt, >r... *\n",
         "in.txt:1: member line before any \">Cluster\" header"},
        {InputFormat::cdhit, ">Cluster 0\n>Cluster x\n",
         "in.txt:2: expected a \">Cluster NUMBER\" header, found \">Cluster x\""},
        {InputFormat::cdhit, ">Cluster 0\n>Cluster 0\n", "in.txt:2: cluster 0 listed twice"},
        {InputFormat::cdhit, ">Cluster 0\n0 5nt, >r... *\n",
         "in.txt:2: expected a CD-HIT member line \"N<TAB>LENGTHnt, >NAME... *\", found "
         "\"0 5nt, >r... *\""},
        {InputFormat::cdhit, ">Cluster 0\n0\t5bp, >r... *\n",
         "in.txt:2: expected a CD-HIT member line \"N<TAB>LENGTHnt, >NAME... *\", found "
         "\"0\\t5bp, >r... *\""},
        {InputFormat::cdhit, ">Cluster 0\n0\t5nt, >r *\n",
         "in.txt:2: expected \"... *\" or \"... at IDENTITY\" after the name in \"0\\t5nt, >r "
         "*\""},
        {InputFormat::cdhit, ">Cluster 0\n0\t5nt, >... *\n",
         "in.txt:2: empty read name in \"0\\t5nt, >... *\""},
        {InputFormat::uc, "S\t0\t1\t*\t*\t*\t*\t*\tq1\n",
         "in.txt:1: expected 10 tab-separated columns, found 9 in "
         "\"S\\t0\\t1\\t*\\t*\\t*\\t*\\t*\\tq1\""},
        {InputFormat::uc, "S\t0\t1\t*\t*\t*\t*\t*\tq1_with_a_long_name\t*\t\n",
         "in.txt:1: expected 10 tab-separated columns, found 11 in "
         "\"S\\t0\\t1\\t*\\t*\\t*\\t*\\t*\\tq1_with_a_long_name\\t*\\t\""},
        {InputFormat::uc, "X\t0\t1\t*\t*\t*\t*\t*\tq1\t*\n",
         "in.txt:1: unknown record type \"X\" (expected S, H, C or N)"},
        {InputFormat::uc, "H\t-1\t1\t*\t*\t*\t*\t*\tq1\t*\n",
         "in.txt:1: expected a cluster number in column 2, found \"-1\""},
        {InputFormat::uc, "S\t0\t1\t*\t*\t*\t*\t*\t\t*\n",
         "in.txt:1: empty read name in \"S\\t0\\t1\\t*\\t*\\t*\\t*\\t*\\t\\t*\""},
        {InputFormat::mmseqs, "a\tb\nab\n",
         "in.txt:2: expected 2 tab-separated columns, found 1 in \"ab\""},
        {InputFormat::mmseqs, "r1\tA\tx\n",
         "in.txt:1: expected 2 tab-separated columns, found 3 in \"r1\\tA\\tx\""},
        {InputFormat::truth, "r1\t\n", "in.txt:1: empty cluster in \"r1\\t\""},
        {InputFormat::truthReversed, "A\t\n", "in.txt:1: empty read name in \"A\\t\""},
        // control and non-ASCII bytes are escaped, never echoed
        {InputFormat::truth, "r\x1b[2J\xc3\xa9\n",
         "in.txt:1: expected 2 or more tab-separated columns, found 1 in "
         "\"r\\x1b[2J\\xc3\\xa9\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(parseError(c.format, c.input), c.error);
    }
}

TEST(ConvertFormats, OverlongLineIsAnError) {
    // The string alone is 1048576 bytes, exactly the limit, so "<TAB>A" makes the line two bytes
    // too long. The second input has no line feed after three such strings: the error must come
    // without a line end ever being found.
    const std::string line(1 << 20, 'x');
    EXPECT_EQ(parseError(InputFormat::truth, "a\tb\n" + line + "\tA\n"),
              "in.txt:2: line longer than 1048576 bytes");
    EXPECT_EQ(parseError(InputFormat::truth, "a\tb\n" + line + line + line),
              "in.txt:2: line longer than 1048576 bytes");
}

// An error after good lines of the same batch still reports the first fault of the file.
TEST(ConvertFormats, TheFirstErrorOfTheFileIsReported) {
    std::vector<std::uint64_t> lines;
    try {
        test_support::parseMemberships(InputFormat::truth,
                                       test_support::textReader("a\tX\nb\tX\nc\n"), "in.txt",
                                       [&](const Membership& m) {
                                           lines.push_back(m.line);
                                           if (m.read == "b")
                                               throw InputError("in.txt", m.line, "from the sink");
                                       });
        ADD_FAILURE() << "no error";
    } catch (const InputError& error) {
        EXPECT_EQ(std::string(error.what()), "in.txt:2: from the sink");
    }
    EXPECT_EQ(lines, (std::vector<std::uint64_t>{1, 2}));
}

}  // namespace
}  // namespace clusterscore
