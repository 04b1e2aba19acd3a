#include "convert/reads_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/file_error.hpp"
#include "support/text_input.hpp"

namespace clusterscore {
namespace {

std::vector<std::string> namesOf(const std::string& text) {
    ReadNames names;
    readReadNames(test_support::textReader(text, 3), "reads.fq", names);
    std::vector<std::string> out;
    for (std::uint64_t i = 0; i < names.size(); ++i) {
        out.emplace_back(names.name(static_cast<std::uint32_t>(i)));
    }
    return out;
}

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
    EXPECT_EQ(namesOf(">r1 desc here\nACGT\nACGT\n>r2\tx\n\n>r3\nAC"), (Names{"r1", "r2", "r3"}));
    // a quality line may start with '@' or '+'
    EXPECT_EQ(namesOf("@q1 1:N\nACGT\n+\n@@@@\n@q2\nAC\n+q2\n+I\n\n"), (Names{"q1", "q2"}));
    EXPECT_EQ(namesOf("\n\n@q1\nA\n+\nI"), (Names{"q1"}));
    EXPECT_EQ(namesOf(""), Names{});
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

TEST(ReadsFile, HugeSequenceLinesTakeNoMemory) {
    const std::string sequence(3 << 20, 'A');
    EXPECT_EQ(namesOf(">chr1\n" + sequence + "\n>chr2\n" + sequence), (Names{"chr1", "chr2"}));
}

TEST(ReadNames, IdentifiersAreSigned32BitText) {
    EXPECT_EQ(identifierText(0), "0");
    EXPECT_EQ(identifierText(2147483647u), "2147483647");
    EXPECT_EQ(identifierText(2147483648u), "-2147483648");
    EXPECT_EQ(identifierText(4294967295u), "-1");
}

}  // namespace
}  // namespace clusterscore

namespace clusterscore {
namespace {

TEST(ReadNames, NumbersInOrderOfAdditionThroughTableGrowth) {
    ReadNames names;
    EXPECT_FALSE(names.find("r0"));
    const auto nameOf = [](int i) { return "read/" + std::to_string(i * 7919 % 100'003); };
    for (int i = 0; i < 20'000; ++i)
        EXPECT_EQ(names.add(nameOf(i)), static_cast<std::uint32_t>(i));
    EXPECT_EQ(names.size(), 20'000u);
    for (int i = 0; i < 20'000; i += 37) {
        EXPECT_EQ(names.add(nameOf(i)), static_cast<std::uint32_t>(i)) << "no second number";
        EXPECT_EQ(names.find(nameOf(i)), static_cast<std::uint32_t>(i));
        EXPECT_EQ(names.name(static_cast<std::uint32_t>(i)), nameOf(i));
    }
    EXPECT_FALSE(names.find("read/"));
    EXPECT_FALSE(names.find(nameOf(0) + "x"));
    EXPECT_EQ(names.size(), 20'000u);
}

}  // namespace
}  // namespace clusterscore
