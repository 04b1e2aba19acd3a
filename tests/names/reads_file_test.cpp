/*
 * Checks how read names are taken from FASTA and FASTQ text. Most cases go through readReadNames,
 * which numbers the names and refuses a repeated one; forEachReadName instead hands the name and
 * its line number to a callback. Both return the first name and can drop suffixes first, so names
 * are compared for repeats in their shortened form.
 */
#include "names/reads_file.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/file_error.hpp"
#include "support/numbered_names.hpp"
#include "support/text_input.hpp"

namespace clusterscore {
namespace {

// Besides collecting the names, this checks in each call that does not throw that the returned
// first name agrees with the list, or is empty when there are no names.
std::vector<std::string> namesOf(const std::string& text) {
    std::string first;
    const std::vector<std::string> names = test_support::numberedNames([&](ReadNames& into) {
        first = readReadNames(test_support::textReader(text, 3), "reads.fq", into);
    });
    EXPECT_EQ(first, names.empty() ? "" : names.front()) << "the first name is returned";
    return names;
}

// A text that is read without an InputError gives "no error", which then fails the comparison with
// the expected message.
std::string errorOf(const std::string& text) {
    try {
        namesOf(text);
    } catch (const InputError& error) {
        return error.what();
    }
    return "no error";
}

using Names = std::vector<std::string>;

TEST(ReadsFile, FastaAndFastqNamesInFileOrder) {
    // A name ends at the first space or tab, a sequence may span lines, blank lines are passed
    // over, and the last line needs no line break.
    EXPECT_EQ(namesOf(">r1 desc here\nACGT\nACGT\n>r2\tx\n\n>r3\nAC"), (Names{"r1", "r2", "r3"}));
    // a quality line may start with '@' or '+'
    EXPECT_EQ(namesOf("@r1 1:N\nACGT\n+\n@@@@\n@q2\nAC\n+q2\n+I\n\n"), (Names{"r1", "q2"}));
    EXPECT_EQ(namesOf("\n\n@r1\nA\n+\nI"), (Names{"r1"}));
    EXPECT_EQ(namesOf(""), Names{});
    // a byte-order mark is no part of the first name
    EXPECT_EQ(namesOf("\xef\xbb\xbf>r1\nA\n>r2\nA\n"), (Names{"r1", "r2"}));
    EXPECT_EQ(namesOf("\xef\xbb\xbf@r1\nA\n+\nI\n"), (Names{"r1"}));
}

TEST(ReadsFile, Errors) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"ACGT\n>r1\n", "reads.fq:1: not a FASTA or FASTQ file: expected '>' or '@' at the start"},
        {">r1\nA\n>r2\nA\n>r1 again\nA\n",
         "reads.fq:5: read \"r1\" listed twice (first as read number 0)"},
        {">r1\n> r2\n", "reads.fq:2: empty read name"},
        {"@q1\nACGT\nIIII\n", "reads.fq:3: expected the '+' line of a FASTQ record"},
        {"@q1\nACGT\n+\n", "reads.fq:3: FASTQ record ends before its qualities"},
        {"@q1\nACGT\n+\nIIII\nACGT\n", "reads.fq:5: expected a FASTQ record starting with '@'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(errorOf(c.text), c.error);
    }
}

// The suffixes go from every name, the first one's too; two names that they alone told apart
// are then one name listed twice.
TEST(ReadsFile, SuffixesDroppedFromEveryName) {
    std::vector<std::pair<std::string, std::uint64_t>> seen;
    const std::string first = forEachReadName(
        test_support::textReader(">a;size=3 x\nAC\n>b/1\nAC\n>c/2;size=9;\nA\n", 2), "reads.fa",
        {.size = true, .mate = true}, [&](std::string_view name, std::uint64_t line) {
            // The name arrives as a view, so it is copied into a string to be kept after the
            // callback returns.
            seen.emplace_back(std::string(name), line);
        });
    EXPECT_EQ(first, "a");
    EXPECT_EQ(seen,
              (std::vector<std::pair<std::string, std::uint64_t>>{{"a", 1}, {"b", 3}, {"c", 5}}));
    ReadNames names;
    try {
        readReadNames(test_support::textReader("@r/1\nA\n+\nI\n@r/2\nA\n+\nI\n"), "reads.fq", names,
                      {.mate = true});
        ADD_FAILURE() << "no error";
    } catch (const InputError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "reads.fq:5: read \"r\" listed twice (first as read number 0)");
    }
}

TEST(ReadsFile, HugeSequenceLinesTakeNoMemory) {
    // 3 << 20 is 3,145,728 letters on a single line, placed once between two names and once at the
    // end without a line break.
    const std::string sequence(3 << 20, 'A');
    EXPECT_EQ(namesOf(">chr1\n" + sequence + "\n>chr2\n" + sequence), (Names{"chr1", "chr2"}));
}

}  // namespace
}  // namespace clusterscore
