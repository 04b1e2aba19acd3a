// A named input read in ranges of its file on several threads against the same input read in
// order: the reads, their clusters' numbers and names, the counts, the notes and the errors (with
// their lines) must be the same, whatever the threads and wherever the cuts fall. The bound from
// which a file is split is lowered to nothing, so that small files take that path.
#include "inputs/named_reads.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "io/file_error.hpp"
#include "io/file_ranges.hpp"
#include "io/shared_progress.hpp"
#include "names/format_table.hpp"
#include "support/test_folder.hpp"

namespace clusterscore::report {
namespace {

using test_support::writeFile;

// Given as the bound from which a file is split, the largest 64-bit value is out of reach of these
// files, so the reading stays in one piece. The bound 0 does the opposite and lets a file of any
// size be split.
constexpr std::uint64_t kInOrder = std::numeric_limits<std::uint64_t>::max();

// What readNamedReads gives, in a form that compares.
struct Outcome {
    // Empty after a reading that succeeded. After an InputError it holds the error's text, the
    // fields copied from the result keep their defaults (ranges stays 0), and notes keeps what was
    // reported before the throw, so two failed readings must agree on their notes as well.
    std::string error;
    std::vector<std::string> notes;
    // A sequence and not a set: the buckets are joined end to end, so two readings compare equal
    // only when their reads also come in the same order.
    std::vector<std::tuple<std::uint64_t, std::uint32_t, std::uint32_t>> reads;  // bucket order
    std::uint64_t distinct = 0;
    std::uint32_t clusters = 0;
    std::uint64_t memberships = 0;
    std::string firstRead;
    std::vector<std::string> names;
    // Tells which path a reading took: 1 for a file read in order, more for one that was split, 0
    // when the reading failed.
    std::size_t ranges = 0;

    // The count of ranges stays out, since the two paths are meant to differ in it. A field added
    // to Outcome is compared only once it stands in both ties, at the same position.
    bool operator==(const Outcome& other) const {
        return std::tie(error, notes, reads, distinct, clusters, memberships, firstRead, names) ==
               std::tie(other.error, other.notes, other.reads, other.distinct, other.clusters,
                        other.memberships, other.firstRead, other.names);
    }
};

// GoogleTest prints the two sides of a failed EXPECT_EQ through this operator. The entries of
// reads are not printed, so outcomes that differ only there look alike in the message.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    out << "error \"" << outcome.error << "\", " << outcome.notes.size() << " notes, "
        << outcome.distinct << " reads, " << outcome.clusters << " clusters, "
        << outcome.memberships << " memberships, first " << outcome.firstRead << ", "
        << outcome.ranges << " ranges; names";
    for (const std::string& name : outcome.names)
        out << " " << name;
    for (const std::string& note : outcome.notes)
        out << "\n  note: " << note;
    return out;
}

// Does one reading and turns its result, or the InputError it throws, into an Outcome, so that
// success and failure are compared by the same EXPECT_EQ. The fields are filled only after
// readNamedReads has returned; an exception of another type passes through and fails the test.
Outcome readWith(InputFormat format, const std::string& path, const TableRules& rules,
                 unsigned threads, std::uint64_t splitFrom) {
    Outcome outcome;
    SharedProgress progress("test", 1);
    try {
        // The same path is given twice in the Input, and check and the seam test use one path for
        // both readings, so a message that quotes it cannot make them differ.
        const NamedReads read = readNamedReads(
            Input{format, path, path}, rules, threads, progress,
            [&](const std::string& note) { outcome.notes.push_back(note); }, true, splitFrom);
        for (const std::vector<NamedRead>& bucket : read.buckets) {
            for (const NamedRead& r : bucket)
                outcome.reads.emplace_back(r.high, r.low, r.cluster);
        }
        outcome.distinct = read.reads;
        outcome.clusters = read.clusters;
        outcome.memberships = read.memberships;
        outcome.firstRead = read.firstRead;
        // Clusters are numbered from 0 without gaps, so asking for each number below the count
        // gives all the names, in the order of the numbers.
        for (std::uint32_t c = 0; c < read.clusters; ++c)
            outcome.names.push_back(read.clusterNames.of(c));
        outcome.ranges = read.ranges;
    } catch (const InputError& error) {
        outcome.error = error.what();
    }
    return outcome;
}

// The column picks are text in both forms: a name from the header, such as "Taxon", or a column's
// number, such as "3".
TableRules rulesOf(HeaderRule header, std::string readColumn = "", std::string labelColumn = "") {
    TableRules rules(header);
    rules.readColumn = std::move(readColumn);
    rules.labelColumn = std::move(labelColumn);
    return rules;
}

// `count` lines of `line(i)`, each ended by `end`.
template <typename Line>
std::string lines(int count, const Line& line, const std::string& end = "\n") {
    // The last line gets its `end` too, so callers can append further lines directly, or a last
    // line without a line feed.
    std::string text;
    for (int i = 0; i < count; ++i)
        text.append(line(i)).append(end);
    return text;
}

std::string n(int i) {
    return std::to_string(i);
}

// The pieces one after the other (a chain of + on strings trips a false warning of GCC 12).
std::string cat(std::initializer_list<std::string_view> pieces) {
    // The views may point into temporaries, such as the strings that n(i) returns. Those live
    // until the end of the full expression that calls cat, and their bytes are copied here before
    // that.
    std::string text;
    for (const std::string_view piece : pieces)
        text.append(piece);
    return text;
}

// Clusters in runs of `run` members, as MMseqs2 writes them: the cut falls inside a run.
std::string mmseqsRuns(int members, int run, const std::string& end = "\n") {
    return lines(
        members,
        [&](int i) {
            // Integer division gives the number of the run's first member: with runs of 40, member
            // 57 gives 57 / 40 * 40 = 40, so the line is "rep40", a tab, "m57". With runs of one,
            // each member is its own representative.
            return cat({"rep", n(i / run * run), "\tm", n(i)});
        },
        end);
}

// A truth table in read order, its labels scattered, some first seen late in the file.
std::string scatteredTruth(int reads) {
    // The first term goes through 0 to 10 out of order, and the second adds one for each 30 reads.
    // Reads 0 to 29 thus use label0 to label10, and label11 first appears at read 36: 36 * 7 % 11
    // = 10, plus 36 / 30 = 1. A later range therefore meets labels that the ranges before it have
    // not seen, next to ones they have.
    return lines(reads, [](int i) {
        return cat({"read", n(i), "\tlabel", n(i * 7 % 11 + i / 30)});
    });
}

struct Case {
    const char* what;
    InputFormat format;
    std::string text;
    TableRules rules;
    // Whether the split path keeps the reading at some count of threads, rather than handing
    // it back to the order (where the first range holds no data line, say); not told for an
    // input that fails.
    bool splits;
};

class NamedReadsInRanges : public test_support::TestFolder {
  protected:
    // Writes the case's text to input.tsv, then reads it in order and in ranges at several thread
    // counts and expects equal outcomes. The file stays in place afterwards, and the test of
    // errors reads it once more.
    void check(const Case& c) {
        const std::string path = in("input.tsv");
        writeFile(path, c.text);
        bool split = false;
        bool failed = false;
        // Each count of threads can put the cuts at other bytes, so one text is tried with several
        // seams. With 16 threads, the shorter texts come down to a few lines for each range.
        for (const unsigned threads : {2u, 3u, 4u, 7u, 16u}) {
            const Outcome inOrder = readWith(c.format, path, c.rules, threads, kInOrder);
            const Outcome inRanges = readWith(c.format, path, c.rules, threads, 0);
            // An expectation and not an assertion, so the remaining thread counts still run and
            // the messages show which of them differ.
            EXPECT_EQ(inRanges, inOrder) << c.what << ", " << threads << " threads";
            failed = !inOrder.error.empty();
            if (failed) continue;  // an error leaves nothing to tell the path by
            EXPECT_EQ(inOrder.ranges, 1u) << c.what;
            split = split || inRanges.ranges > 1;
        }
        // Without a result there is no count of ranges, so what the case says in `splits` is not
        // checked for an input that fails.
        if (failed) return;
        // One thread count that split is enough for true, while false demands that none of the
        // five did. Without this check, a split path that handed every file back to the order
        // would pass all the comparisons.
        EXPECT_EQ(split, c.splits) << c.what;
    }
};

TEST_F(NamedReadsInRanges, ReadsClustersAndNamesAreThoseOfTheOrder) {
    const std::string bom = "\xef\xbb\xbf";
    // With 120 members in runs of 40, seven threads or more leave a range about 17 lines at most,
    // so a whole range can lie inside one run and hold neither its start nor its end.
    const Case cases[] = {
        {"mmseqs, runs longer than a range", InputFormat::mmseqs, mmseqsRuns(120, 40), {}, true},
        {"mmseqs, runs of one", InputFormat::mmseqs, mmseqsRuns(60, 1), {}, true},
        {"truth, labels scattered and first seen late",
         InputFormat::truth,
         scatteredTruth(150),
         {},
         true},
        {"truth-rev",
         InputFormat::truthReversed,
         lines(90,
               [](int i) {
                   return cat({"L", n(i % 4), "\tr", n(i)});
               }),
         {},
         true},
        {"CRLF lines", InputFormat::mmseqs, mmseqsRuns(80, 9, "\r\n"), {}, true},
        {"a last line without a line feed",
         InputFormat::truth,
         scatteredTruth(70) + "last\tlabel99",
         {},
         true},
        {"one line only, without a line feed", InputFormat::truth, "r\tl", {}, false},
        {"comments and empty lines everywhere",
         InputFormat::truth,
         lines(100,
               [](int i) {
                   return i % 5 == 0   ? cat({"# note ", n(i)})
                          : i % 7 == 0 ? std::string()
                                       : cat({"r", n(i), "\tc", n(i % 6)});
               }),
         {},
         true},
        {"a byte-order mark at the start", InputFormat::truth, bom + scatteredTruth(60), {}, true},
        {"byte-order marks starting later lines, kept in their names",
         InputFormat::truth,
         lines(80,
               [&](int i) {
                   return cat({bom, "r", n(i), "\tc", n(i % 3)});
               }),
         {},
         true},
        {"a carriage return inside a name",
         InputFormat::truth,
         lines(
             60,
             [](int i) {
                 return cat({"r", n(i), "\r\tc", n(i % 3), "\r"});
             },
             "\r\n"),
         {},
         true},
        {"a table of more columns, the widest late",
         InputFormat::truth,
         scatteredTruth(60) + "x\ty\tz\tw\nlater\tlabel1\n",
         {},
         true},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(NamedReadsInRanges, HeadersAsInOrder) {
    const std::string body = scatteredTruth(80);
    const std::string mmseqs = mmseqsRuns(80, 12);
    const Case cases[] = {
        {"truth, a header detected", InputFormat::truth, "read\tlabel\n" + body, {}, true},
        {"truth, a header after comments and empty lines",
         InputFormat::truth,
         "# made by hand\n\n\nread_id\ttaxon\n" + body,
         {},
         true},
        {"truth, a header kept as data", InputFormat::truth, "read\tlabel\n" + body,
         rulesOf(HeaderRule::keep), true},
        {"truth, a first line skipped whatever it holds", InputFormat::truth, body,
         rulesOf(HeaderRule::skip), true},
        {"truth, a byte-order mark before the header",
         InputFormat::truth,
         "\xef\xbb\xbfread\tlabel\r\n" + body,
         {},
         true},
        {"truth, a line later that looks like a header is data",
         InputFormat::truth,
         body + "read\tlabel\nlater\tlabel2\n",
         {},
         true},
        {"mmseqs, a header detected", InputFormat::mmseqs, "query\tmember\n" + mmseqs, {}, true},
        {"mmseqs, a first line that only looks like one when told", InputFormat::mmseqs,
         "read\tlabel\n" + mmseqs, rulesOf(HeaderRule::keep), true},
        {"comments that fill the first range: read in order",
         InputFormat::truth,
         lines(200,
               [](int i) {
                   // The 200 comment lines take 3,690 bytes and the rest about 1,200, so even the
                   // first half of the file, as cut for two threads, holds nothing but comments.
                   // The header then lies beyond the first range, and the reading goes back to the
                   // order.
                   return cat({"# comment line ", n(i)});
               }) +
             "read\tlabel\n" + body,
         {},
         false},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(NamedReadsInRanges, ColumnsPickedByNameAsByTheHeader) {
    const std::string header = "id\tsample\tTaxon\tdepth\n";
    const std::string body = lines(90, [](int i) {
        // The columns differ in how many values they hold: two samples, five taxa and a single
        // depth. A range that picked another column than the order did would give other clusters.
        // The header stands only at the top of the file, so later ranges cannot find the names in
        // their own bytes.
        return cat({"r", n(i), "\ts", n(i % 2), "\tt", n(i % 5), "\t9"});
    });
    const std::string withHeader = header + body;
    const Case cases[] = {
        {"both by name", InputFormat::truth, withHeader, rulesOf(HeaderRule::detect, "id", "Taxon"),
         true},
        {"by name, the case aside", InputFormat::truth, withHeader,
         rulesOf(HeaderRule::detect, "ID", "taxon"), true},
        {"a number and a name", InputFormat::truth, withHeader,
         rulesOf(HeaderRule::detect, "1", "sample"), true},
        {"truth-rev by name", InputFormat::truthReversed, withHeader,
         rulesOf(HeaderRule::detect, "id", "depth"), true},
        {"by name, the header after a comment and with a byte-order mark", InputFormat::truth,
         "\xef\xbb\xbf# from a spreadsheet\n" + withHeader,
         rulesOf(HeaderRule::detect, "id", "Taxon"), true},
        {"by name, CRLF lines and the last column picked", InputFormat::truth,
         "id\tkind\r\n" + lines(
                              60,
                              [](int i) {
                                  // The picked column is the last one, so the carriage return
                                  // directly follows both the name "kind" in the header and each
                                  // label.
                                  return cat({"r", n(i), "\tt", n(i % 4)});
                              },
                              "\r\n"),
         rulesOf(HeaderRule::detect, "id", "kind"), true},
        {"by numbers, the header detected", InputFormat::truth, withHeader,
         rulesOf(HeaderRule::detect, "1", "3"), true},
        {"by numbers, no header", InputFormat::truth, body, rulesOf(HeaderRule::detect, "1", "2"),
         true},
        {"a name that no column has", InputFormat::truth, withHeader,
         rulesOf(HeaderRule::detect, "id", "genus"), false},
        {"the same column twice", InputFormat::truth, withHeader,
         rulesOf(HeaderRule::detect, "id", "ID"), false},
        {"a column past a later line's end", InputFormat::truth,
         withHeader + "short\tline\n" + body, rulesOf(HeaderRule::detect, "id", "Taxon"), false},
    };
    for (const Case& c : cases)
        check(c);
}

// Errors come from reading the file again in order: the same text, on the same line.
TEST_F(NamedReadsInRanges, ErrorsNameTheirLineAsInOrder) {
    const std::string body = scatteredTruth(90);
    const std::string mmseqs = mmseqsRuns(90, 10);
    // The repeated read3 stands on the fourth line and again on the last, so neither of the two
    // ranges that hold it can see the repetition alone. The line past the bound has 1,048,576
    // letters after its tab.
    const Case cases[] = {
        {"three columns in mmseqs, late",
         InputFormat::mmseqs,
         mmseqs + "a\tb\tc\n" + mmseqs.substr(0, 30),
         {},
         false},
        {"an empty read name", InputFormat::truth, body + "\tlabel\n", {}, false},
        {"an empty cluster, in the middle",
         InputFormat::truth,
         body.substr(0, 400) + "\nreadX\t\n" + body.substr(400),
         {},
         false},
        {"a read listed twice, in two ranges",
         InputFormat::truth,
         body + "read3\tother\n",
         {},
         true},
        {"a line longer than the bound, late",
         InputFormat::truth,
         body + "long\t" + std::string(std::size_t{1} << 20, 'x') + "\n" + body,
         {},
         false},
    };
    for (const Case& c : cases) {
        check(c);
        // Equal outcomes could also mean that both readings succeeded, so the error itself is
        // required here. This relies on check having just written the case's text to input.tsv.
        EXPECT_NE(readWith(c.format, in("input.tsv"), c.rules, 4, 0).error, "") << c.what;
    }
}

// Odd bytes on either side of a seam: the file is padded so that, read in two ranges, the
// first ends just after `before` and the second starts with `after`. Each case is read in every
// table format, on two threads (the seam where it is meant) and on more (seams elsewhere),
// and must give what the order gives.
struct SeamCase {
    const char* what;
    std::string head;  // the file's first bytes, before the padding
    // Ends with a line feed in each case, as a cut falls only after one.
    std::string before;
    std::string after;
    TableRules rules;
};

// A data line of `bytes` bytes (10 or more) for every table format, its names its own.
std::string paddingLine(const std::string& tag, std::size_t bytes) {
    // Both names, the tab and the line feed take 2 * 4 + 2 = 10 bytes for a tag of four letters,
    // and the x's fill up the rest. With fewer bytes, the unsigned subtraction would wrap around
    // to a huge count.
    return cat({tag, "\t", tag, std::string(bytes - 2 * tag.size() - 2, 'x'), "\n"});
}

TEST_F(NamedReadsInRanges, OddBytesAtASeamReadAsInOrder) {
    const std::string bom = "\xef\xbb\xbf";
    const std::string longName(std::size_t{1} << 20, 'n');  // past a line's bound
    // With "r2" and the tab in front, the line has 1,048,515 bytes before its line feed, 61 short
    // of 2^20.
    const std::string nearBound((std::size_t{1} << 20) - 64, 'n');
    const SeamCase cases[] = {
        {"a CRLF line before the seam, a CR line after", "", "r1\tc1\r\n", "\r\nr2\tc2\r\n", {}},
        {"a carriage return that starts the range", "", "r1\tc1\n", "\rr2\tc2\n", {}},
        {"a carriage return that ends a name after the seam", "", "r1\tc1\n", "r2\r\tc2\n", {}},
        {"CRLF lines on both sides", "", "r1\tc1\r\nr2\tc1\r\n", "r3\tc1\r\nr4\tc2\r\n", {}},
        {"a byte-order mark that starts the range", "", "r1\tc1\n", bom + "r2\tc1\n", {}},
        {"a byte-order mark at the start, and one after the seam",
         bom,
         "r1\tc1\n",
         bom + "r1\tc1\n",
         {}},
        {"a byte-order mark before a comment after the seam",
         "",
         "r1\tc1\n",
         bom + "# not a comment here\n",
         {}},
        {"a comment line that starts the range", "", "r1\tc1\n", "# a comment\nr2\tc1\n", {}},
        {"a comment line that ends the first range", "", "r1\tc1\n# a comment\n", "r2\tc1\n", {}},
        {"a header line that starts the range: data there",
         "",
         "r1\tc1\n",
         "read\tlabel\nr2\tc1\n",
         {}},
        {"a header first and a header-like line after the seam",
         "read\tlabel\n",
         "r1\tc1\n",
         "read_id\ttaxon\nr2\tc2\n",
         {}},
        {"the header skipped by the rule, a header-like line after the seam", "first\tline\n",
         "r1\tc1\n", "read\tlabel\n", rulesOf(HeaderRule::skip)},
        {"the header kept by the rule, a header-like line after the seam", "read\tlabel\n",
         "r1\tc1\n", "read\tlabel\n", rulesOf(HeaderRule::keep)},
        {"columns by name, a header-like line after the seam", "read\tlabel\n", "r1\tc1\n",
         "label\tread\nr2\tc2\n", rulesOf(HeaderRule::detect, "read", "label")},
        {"columns by number, a wider line after the seam", "", "r1\tc1\tz\n", "r2\tc2\tz\tw\n",
         rulesOf(HeaderRule::detect, "2", "1")},
        {"a read repeated across the seam", "", "r1\tc1\n", "r1\tc2\n", {}},
        {"a read repeated across the seam, in one cluster", "", "r1\tc1\n", "r1\tc1\n", {}},
        {"a cluster open on both sides of the seam",
         "",
         "c1\tr1\nc1\tr2\n",
         "c1\tr3\nc2\tr4\n",
         {}},
        {"a label first seen before the seam and used again after",
         "",
         "r1\tlate\n",
         "r2\tlate\nr3\tother\n",
         {}},
        {"a line without a tab after the seam", "", "r1\tc1\n", "lonely\nr2\tc1\n", {}},
        {"a line of three columns after the seam", "", "r1\tc1\n", "r2\tc1\textra\n", {}},
        {"a tab alone after the seam", "", "r1\tc1\n", "\t\nr2\tc1\n", {}},
        {"an empty name after the seam", "", "r1\tc1\n", "\tc1\n", {}},
        {"an empty line that starts the range", "", "r1\tc1\n", "\nr2\tc1\n", {}},
        {"empty lines on both sides", "", "r1\tc1\n\n\n", "\n\nr2\tc1\n", {}},
        {"an empty line of a CR alone on both sides", "", "r1\tc1\n\r\n", "\r\nr2\tc1\n", {}},
        {"a long line after the seam, near the bound",
         "",
         "r1\tc1\n",
         "r2\t" + nearBound + "\n",
         {}},
        {"a line past the bound after the seam", "", "r1\tc1\n", "r2\t" + longName + "\n", {}},
        {"a line past the bound before the seam", "", "r1\t" + longName + "\n", "r2\tc1\n", {}},
    };
    const std::string path = in("input.tsv");
    for (const SeamCase& c : cases) {
        // The two sides padded to one size, so that two ranges meet at the seam.
        const std::string first = c.head + c.before;
        // The extra 16 bytes leave each side at least 16 for its padding line, above the 10 that
        // paddingLine needs, even on the longer side.
        const std::size_t size = std::max(first.size(), c.after.size()) + 16;
        // The head stays in front of the padding, because a byte-order mark or a header counts
        // only at the start of the file. In the first case, `before` has 7 bytes and `after` 9, so
        // size is 25, the paddings are 18 and 16, and the file has 50 bytes with the seam at 25.
        // The first padding also gives the first range a data line.
        const std::string text = cat({c.head, paddingLine("padA", size - first.size()), c.before,
                                      c.after, paddingLine("padB", size - c.after.size())});
        writeFile(path, text);
        const std::optional<FileRanges> file = FileRanges::open(path);
        ASSERT_TRUE(file.has_value());
        // Stops the test if the cut is not at the seam, since the case would then compare two
        // readings without testing the bytes it names.
        ASSERT_EQ(file->cutsAfterLineFeeds(2).front(), size) << c.what;
        // The same bytes may be fine in one format and an error in another, as a line of three
        // columns is for mmseqs. Either will do, as long as both paths agree.
        for (const InputFormat format :
             {InputFormat::mmseqs, InputFormat::truth, InputFormat::truthReversed}) {
            const std::string what = cat({c.what, ", ", formatEntry(format).name});
            // Read on one thread, while the ranges use two to four. Equality therefore also
            // requires that the order of reads in the buckets does not depend on the number of
            // threads.
            const Outcome inOrder = readWith(format, path, c.rules, 1, kInOrder);
            for (const unsigned threads : {2u, 3u, 4u}) {
                const Outcome inRanges = readWith(format, path, c.rules, threads, 0);
                EXPECT_EQ(inRanges, inOrder) << what << ", " << threads << " threads";
                // Where the order reads it, the ranges do too, none handed back.
                if (threads == 2 && inOrder.error.empty()) {
                    EXPECT_EQ(inRanges.ranges, 2u) << what;
                }
            }
        }
    }
}

// What is not split: other formats, compressed files, files below the bound, one thread.
TEST_F(NamedReadsInRanges, OnlyLargePlainTablesAreSplit) {
    const std::string path = in("input.tsv");
    // The table has about 1,400 bytes: above the bounds 0 and 100, which split it, and below 2^20,
    // which does not.
    writeFile(path, scatteredTruth(100));
    EXPECT_GT(readWith(InputFormat::truth, path, {}, 4, 0).ranges, 1u);
    EXPECT_GT(readWith(InputFormat::truth, path, {}, 4, 100).ranges, 1u);
    EXPECT_EQ(readWith(InputFormat::truth, path, {}, 4, 1u << 20).ranges, 1u);
    // The bound would allow a split here, and the single thread alone prevents it.
    EXPECT_EQ(readWith(InputFormat::truth, path, {}, 1, 0).ranges, 1u);

    const std::string uc = lines(50, [](int i) {
        // A hit record of ten fields, with the cluster's number in the second and the read's name
        // in the ninth. The reads are spread over clusters 0, 1 and 2.
        return cat({"H\t", n(i % 3), "\t9\t99.0\t+\t0\t0\t9M\tr", n(i), "\t*"});
    });
    writeFile(path, uc);
    const Outcome ucRead = readWith(InputFormat::uc, path, {}, 4, 0);
    // Four threads and a bound of 0 would split a plain table. The value 1 also shows that the
    // file was read, as a failed reading leaves 0.
    EXPECT_EQ(ucRead.ranges, 1u);
    EXPECT_EQ(ucRead.memberships, 50u);

    const std::string gz = in("input.tsv.gz");
    gzFile file = gzopen(gz.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::string text = mmseqsRuns(100, 7);
    gzwrite(file, text.data(), static_cast<unsigned>(text.size()));
    // Closing writes out what zlib still holds and the end of the gzip stream, so it has to come
    // before the file is read.
    gzclose(file);
    // The same text uncompressed, in place of the uc table, so that the reading of the compressed
    // file in one piece can be compared with one that was split.
    writeFile(path, text);
    const Outcome compressed = readWith(InputFormat::mmseqs, gz, {}, 4, 0);
    EXPECT_EQ(compressed.ranges, 1u);
    Outcome plain = readWith(InputFormat::mmseqs, path, {}, 4, 0);
    EXPECT_GT(plain.ranges, 1u);
    EXPECT_EQ(compressed.reads, plain.reads);
    EXPECT_EQ(compressed.names, plain.names);
}

}  // namespace
}  // namespace clusterscore::report
