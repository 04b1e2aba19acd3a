/*
 * Checks what happens to a word that is typed where a format is expected. nearestFormat finds a
 * format to suggest, by tool name or by a small number of letter edits; editDistance counts such
 * edits; unknownFormatMessage puts the accepted names and the suggestion into one line of text.
 * looksLikeFormatWord judges a word by its characters, whether or not a format has that name.
 */
#include "names/format_words.hpp"

#include <gtest/gtest.h>

#include <string>

#include "names/cluster_formats.hpp"

namespace clusterscore {
namespace {

TEST(FormatWords, TheNearestFormatByToolNameOrEditDistance) {
    struct Case {
        const char* word;
        const char* report;     // suggested with the report's "clusters", "" for none
        const char* converter;  // suggested without it
    };
    const Case cases[] = {
        // Tools and file types.
        {"vsearch", "uc", "uc"},
        {"VSEARCH", "uc", "uc"},
        {"usearch", "uc", "uc"},
        {"cd-hit", "cdhit", "cdhit"},
        {"cd-hit-est", "cdhit", "cdhit"},
        {"clstr", "cdhit", "cdhit"},
        {"mmseqs2", "mmseqs", "mmseqs"},
        {"linclust", "mmseqs", "mmseqs"},
        // Case, a letter dropped, added, changed, two swapped.
        {"CDHIT", "cdhit", "cdhit"},
        {"UC", "uc", "uc"},
        {"mmseq", "mmseqs", "mmseqs"},
        {"truths", "truth", "truth"},
        {"turth", "truth", "truth"},
        {"truth_rev", "truth-rev", "truth-rev"},
        {"truthrev", "truth-rev", "truth-rev"},
        {"cluster", "clusters", ""},
        {"ux", "uc", "uc"},
        // Too far from every format: two letters off a two-letter name, or three off.
        {"xy", "", ""},
        {"mm", "", ""},
        {"fasta", "", ""},
        {"tsv", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const auto report = nearestFormat(c.word, true);
        EXPECT_EQ(report ? std::string(report->name) : "", c.report);
        // The flag takes "clusters" out of the candidates: "cluster" is one added letter away from
        // it, and without it no other format is near enough, so nothing is suggested.
        const auto converter = nearestFormat(c.word, false);
        EXPECT_EQ(converter ? std::string(converter->name) : "", c.converter);
        // Every suggestion is a format that the program reads.
        if (converter) {
            EXPECT_TRUE(formatNamed(converter->name)) << converter->name;
        }
    }
}

TEST(FormatWords, EditDistanceCountsSwappedNeighboursAsOne) {
    EXPECT_EQ(editDistance("", ""), 0u);
    EXPECT_EQ(editDistance("uc", ""), 2u);
    EXPECT_EQ(editDistance("truth", "turth"), 1u);
    EXPECT_EQ(editDistance("cdhit", "cdiht"), 1u);
    EXPECT_EQ(editDistance("mmseqs", "mmseq"), 1u);
    EXPECT_EQ(editDistance("kitten", "sitting"), 3u);
    EXPECT_EQ(editDistance("ab", "ba"), 1u);
    // Letters that were swapped are not edited again. Dropping b and then swapping a and c would
    // make 2, but that swap needs a and c to be neighbours in the original word, so the count
    // stays 3.
    EXPECT_EQ(editDistance("abc", "ca"), 3u);
}

TEST(FormatWords, WordsAreLettersDigitsDashesAndUnderscores) {
    for (const char* word : {"uc", "truth-rev", "truth_rev", "mmseqs2", "X1"})
        EXPECT_TRUE(looksLikeFormatWord(word)) << word;
    for (const char* word : {"", "./run", "dir/x", "a.b", "C:", "a b", "k=15", "\xc3\xa9"})
        EXPECT_FALSE(looksLikeFormatWord(word)) << word;
}

TEST(FormatWords, TheMessageListsTheFormatsAndTheNearest) {
    EXPECT_EQ(unknownFormatMessage("vsearch", true),
              "unknown format \"vsearch\" (expected clusters, cdhit, uc, mmseqs, truth or "
              "truth-rev): did you mean uc:? (VSEARCH --uc output)");
    EXPECT_EQ(unknownFormatMessage("fasta", false),
              "unknown format \"fasta\" (expected cdhit, uc, mmseqs, truth or truth-rev)");
    // The control byte is shown as the four characters \x1b, so the message never carries the raw
    // byte to a terminal.
    EXPECT_EQ(unknownFormatMessage("bad\x1b", false),
              "unknown format \"bad\\x1b\" (expected cdhit, uc, mmseqs, truth or truth-rev)");
}

}  // namespace
}  // namespace clusterscore
