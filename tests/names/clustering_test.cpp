/*
 * Checks how parsed memberships become numbered clusters, and the counts and errors that come with
 * them. Text goes through the parser into a builder, which numbers the reads in a table of names
 * and returns one clustering. The build helper does this twice, through the threaded pipeline and
 * on the calling thread, and expects the same outcome from both. The name table passed in is
 * changed by the second run, so inputs read one after another in a test share their numbering.
 */
#include "names/clustering.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "io/file_error.hpp"
#include "names/input_pipeline.hpp"
#include "support/numbered_names.hpp"
#include "support/text_input.hpp"

namespace clusterscore {
namespace {

// The clusters as lines of identifiers, like the cluster file written from them.
std::vector<std::string> clustersOf(const Clustering& clustering) {
    std::vector<std::string> out;
    std::uint64_t start = 0;
    // Clusters lie one after another in reads, and clusterEnd holds the position just past each.
    // Reads {0, 2, 1} with ends {2, 3} give the lines "0 2" and "1".
    for (const std::uint64_t end : clustering.clusterEnd) {
        std::string line;
        for (std::uint64_t i = start; i < end; ++i) {
            if (i > start) line += ' ';
            line += identifierText(clustering.reads[i]);
        }
        out.push_back(line);
        start = end;
    }
    return out;
}

// Runs a single input from text to clustering. Input of up to inlineUpTo bytes is read on the
// calling thread, so 0 sends text through the threaded pipeline. If parsing or finishing throws,
// counts is left untouched.
Clustering buildOnce(ReadNames& names, bool fixed, InputFormat format, const std::string& text,
                     InputCounts* counts, std::uint64_t referenceReads, std::size_t inlineUpTo) {
    ClusteringBuilder builder(names, NameRules{fixed, referenceReads, "reads.fa"}, format,
                              "in.txt");
    parseAndNumber(format, test_support::textReader(text), "in.txt", HeaderRule::detect, builder,
                   inlineUpTo);
    Clustering clustering = builder.finish();
    if (counts) *counts = builder.counts();
    return clustering;
}

// The message of the InputError `run` throws, kept in `thrown`; "no error" when none.
std::string errorOf(const std::function<void()>& run, std::exception_ptr& thrown) {
    try {
        run();
    } catch (const InputError& error) {
        // Keeps the exception itself, not just its message, so that it can be thrown again once
        // both runs have been compared. Without an error, thrown keeps its earlier value.
        thrown = std::current_exception();
        return error.what();
    }
    return "no error";
}

// The input read on the calling thread alone, as small inputs are, and through the threaded
// pipeline, each from the names in `names` so far: both must give the same clusters, names and
// error.
Clustering build(test_support::KeptNames& names, bool fixed, InputFormat format,
                 const std::string& text, InputCounts* counts = nullptr,
                 std::uint64_t referenceReads = 0) {
    // The threaded run gets its own copy of the names, added in number order so that each keeps
    // its number. It has to be filled before the inline run adds names to the caller's table, or
    // the two would start from different states.
    ReadNames threadedNames;
    for (std::uint64_t i = 0; i < names.size(); ++i)
        threadedNames.add(names.name(static_cast<std::uint32_t>(i)));
    Clustering threaded;
    InputCounts threadedCounts;
    std::exception_ptr thrown;
    const std::string threadedError = errorOf(
        [&] {
            threaded =
                buildOnce(threadedNames, fixed, format, text, &threadedCounts, referenceReads, 0);
        },
        thrown);
    Clustering clustering;
    const std::string error = errorOf(
        [&] {
            clustering =
                buildOnce(names, fixed, format, text, counts, referenceReads, kInlineInputBytes);
        },
        thrown);
    // These checks do not stop the function, so a difference is reported and the error is still
    // passed on. When both runs fail, both clusterings are still as constructed and compare equal.
    EXPECT_EQ(threadedError, error) << "the threaded pipeline and the inline reading differ";
    EXPECT_EQ(threaded.reads, clustering.reads);
    EXPECT_EQ(threaded.clusterEnd, clustering.clusterEnd);
    EXPECT_EQ(threadedNames.size(), names.size());
    if (counts) {
        EXPECT_EQ(threadedCounts.reads, counts->reads);
    }
    // Both runs store into the same variable, so an error from either one reaches the caller.
    if (thrown) std::rethrow_exception(thrown);
    return clustering;
}

std::string buildError(test_support::KeptNames& names, bool fixed, InputFormat format,
                       const std::string& text) {
    try {
        build(names, fixed, format, text);
    } catch (const InputError& error) {
        return error.what();
    }
    return "no error";
}

using Lines = std::vector<std::string>;

TEST(Clustering, NumbersReadsInOrderOfFirstAppearanceAcrossInputs) {
    test_support::KeptNames names;
    // In the first input b, a and c become 0, 1 and 2, and the clusters come in the order their
    // labels first appear. The second input keeps those numbers: c is 2, the new d becomes 3, a is
    // 1 and b is 0.
    EXPECT_EQ(clustersOf(build(names, false, InputFormat::truth, "b\tX\na\tY\nc\tX\n")),
              (Lines{"0 2", "1"}));
    EXPECT_EQ(clustersOf(build(names, false, InputFormat::mmseqs, "c\tc\nc\td\nc\ta\nb\tb\n")),
              (Lines{"2 3 1", "0"}));
    EXPECT_EQ(names.size(), 4u);
    EXPECT_EQ(names.find("d"), 3u);
}

// What the summary line of an input reports, against a reference of the first two numbers.
TEST(Clustering, CountsAgainstTheReference) {
    // The reference is the numbers below 2, r0 and r1. No suffixes are dropped here, so
    // "r1;size=2" is a new name with number 2 and falls outside, as does r9 with number 3. That
    // leaves r0 as the only reference read seen, and its second record adds nothing to the count.
    test_support::KeptNames names;
    names.add("r0");
    names.add("r1");
    InputCounts counts;
    build(names, false, InputFormat::uc,
          "S\t0\t5\t*\t*\t*\t*\t*\tr1;size=2\t*\n"
          "H\t0\t5\t*\t*\t*\t*\t*\tr0\tr1\n"
          "N\t*\t5\t*\t*\t*\t*\t*\tr9\t*\n"
          "H\t0\t5\t*\t*\t*\t*\t*\tr0\tr1\n",
          &counts, 2);
    EXPECT_EQ(counts.reads, 3u) << "a repeated read counts once";
    EXPECT_EQ(counts.clusters, 2u);
    EXPECT_EQ(counts.outsideReference, 2u);
    EXPECT_EQ(counts.firstOutside, "r1;size=2");
    EXPECT_EQ(counts.referenceReadsSeen, 1u);
    EXPECT_EQ(counts.firstRead, "r1;size=2");
}

TEST(Clustering, UcSingletonsAndRepeats) {
    test_support::KeptNames names;
    const Clustering clustering = build(names, false, InputFormat::uc,
                                        "N\t*\t5\t*\t*\t*\t*\t*\tn1\t*\n"
                                        "S\t4\t5\t*\t*\t*\t*\t*\ts1\t*\n"
                                        "N\t*\t5\t*\t*\t*\t*\t*\tn2\t*\n"
                                        "H\t4\t5\t*\t*\t*\t*\t*\th1\ts1\n"
                                        "H\t9\t5\t*\t*\t*\t*\t*\th1\tzz\n");
    // The reads n1, s1, n2 and h1 get the numbers 0 to 3. The second h1 record counts as a repeat,
    // yet the read stays in both clusters, 4 and 9, which is why 3 appears twice.
    EXPECT_EQ(clustersOf(clustering), (Lines{"0", "1 3", "2", "3"}));
    EXPECT_EQ(clustering.repeatedReads, 1u);
    EXPECT_EQ(clustering.firstRepeated, "h1");
}

TEST(Clustering, WithAReadsFileIdentifiersAreFilePositions) {
    test_support::KeptNames names;
    // The names of a reads file, numbered in its order, as the converter adds them.
    for (const char* name : {"r0", "r1", "r2", "abcdefghijklmnopqrs"})
        names.add(name);
    // With fixed names r2 is 2 although it comes first in the input; numbering by appearance would
    // have made it 0.
    EXPECT_EQ(clustersOf(build(names, true, InputFormat::truth, "r2\tA\nr0\tB\nr1\tA\n")),
              (Lines{"2 1", "0"}));
    EXPECT_EQ(buildError(names, true, InputFormat::truth, "r2\tA\nr9\tB\n"),
              "in.txt:2: read \"r9\" is not in the reads file reads.fa");
    // This unknown name has 18 characters, so the advice about cut names is left out; the one
    // after it has 19 and gets the advice.
    EXPECT_EQ(buildError(names, true, InputFormat::cdhit,
                         ">Cluster 0\n0\t5nt, >abcdefghijklmnopqr... *\n"),
              "in.txt:2: read \"abcdefghijklmnopqr\" is not in the reads file reads.fa");
    EXPECT_EQ(buildError(names, true, InputFormat::cdhit,
                         ">Cluster 0\n0\t5nt, >abcdefghijklmnopqrX... *\n"),
              "in.txt:2: read \"abcdefghijklmnopqrX\" is not in the reads file reads.fa; CD-HIT "
              "cuts names at 19 characters unless run with -d 0: rerun it with -d 0");
    EXPECT_EQ(names.size(), 4u) << "a reads file fixes the names";
}

TEST(Clustering, RepeatedReadsAreErrorsWhereTheFormatListsEachReadOnce) {
    struct Case {
        InputFormat format;
        std::string input;
        std::string error;
    };
    // A repeat is an error even under the same label. The advice depends on the format: truth
    // suggests swapped columns, cdhit mentions the cut even for a short name such as r3, and
    // mmseqs and truthReversed add nothing. Both line numbers count skipped lines and cluster
    // headers.
    const Case cases[] = {
        {InputFormat::truth, "a\tX\nb\tX\na\tX\n",
         "in.txt:3: read \"a\" listed twice (first on line 1); a truth table is READ<TAB>LABEL: "
         "if its first column holds the labels, read it as truth-rev:FILE"},
        // before a malformed line of the same batch, the repeat is the first error
        {InputFormat::truth, "a\tX\na\tX\nc\n",
         "in.txt:2: read \"a\" listed twice (first on line 1); a truth table is READ<TAB>LABEL: "
         "if its first column holds the labels, read it as truth-rev:FILE"},
        {InputFormat::truthReversed, "X\ta\nY\ta\n",
         "in.txt:2: read \"a\" listed twice (first on line 1)"},
        {InputFormat::mmseqs, "a\ta\na\tb\nc\tb\n",
         "in.txt:3: read \"b\" listed twice (first on line 2)"},
        // the first line is found past skipped lines
        {InputFormat::truth, "# comment\n\nx\tX\n\na\tX\n# more\nb\tY\na\tY\n",
         "in.txt:8: read \"a\" listed twice (first on line 5); a truth table is READ<TAB>LABEL: "
         "if its first column holds the labels, read it as truth-rev:FILE"},
        {InputFormat::cdhit,
         ">Cluster 0\n0\t5nt, >r1... *\n>Cluster 1\n0\t5nt, >r2... *\n1\t5nt, >r3... at 9%\n"
         ">Cluster 2\n0\t5nt, >r3... *\n",
         "in.txt:7: read \"r3\" listed twice (first on line 5); CD-HIT cuts names at 19 "
         "characters unless run with -d 0: rerun it with -d 0"},
        {InputFormat::cdhit,
         ">Cluster 0\n0\t5nt, >abcdefghijklmnopqrs... *\n>Cluster 1\n0\t5nt, "
         ">abcdefghijklmnopqrs... *\n",
         "in.txt:4: read \"abcdefghijklmnopqrs\" listed twice (first on line 2); CD-HIT cuts "
         "names at 19 characters unless run with -d 0: rerun it with -d 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // A new table for each case, so that names from an earlier case cannot affect the next
        // one.
        test_support::KeptNames names;
        EXPECT_EQ(buildError(names, false, c.format, c.input), c.error);
    }
}

}  // namespace
}  // namespace clusterscore
