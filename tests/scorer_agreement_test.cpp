// The tool's reading and scoring code against the reference implementation, on hand-picked and
// seeded random inputs and on the fuzzer's inputs and findings (fixtures/regressions/),
// each read in pieces of many sizes. This is the fuzz target's check, run without clang.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/agreement.hpp"
#include "support/reference_scorer.hpp"

namespace clusterscore {
namespace {

using agreement::checkPackedInput;
using agreement::pack;
using agreement::PackedInput;
using reference::Failure;
using reference::Outcome;
using reference::scoreTexts;

std::string report(const char* sensitivity, const char* precision, const char* fMeasure) {
    return std::string("Sensitivity ") + sensitivity + "\nPrecision " + precision + "\nF-measure " +
           fMeasure + "\n";
}

// Checks one pair of files under every piece-size setting, from one byte at a time upwards.
void expectAgreement(const std::string& first, const std::string& second) {
    for (int pieceBits = 0; pieceBits < 10; ++pieceBits) {
        for (const int seed : {0, 77}) {
            const std::string packed = pack({static_cast<std::uint8_t>(pieceBits),
                                             static_cast<std::uint8_t>(seed), first, second});
            const std::string difference = checkPackedInput(packed);
            EXPECT_EQ(difference, "")
                << "first " << testing::PrintToString(first) << " second "
                << testing::PrintToString(second) << " pieces up to " << (1 << pieceBits);
        }
    }
}

// The reference itself, on cases worked out by hand.
TEST(ReferenceScorer, WorkedExamples) {
    EXPECT_EQ(scoreTexts("1 2 3\n4 5\n", "1 2\n3 4 5\n").report, report("0.8", "0.8", "0.8"));
    EXPECT_EQ(scoreTexts("1 2 3 4 5 6 7 8\n9\n", "1 2 3 4 5 6 7 8 9\n").report,
              report("1", "0.888889", "0.941177"));
    EXPECT_EQ(scoreTexts("1 1\n", "1 1\n").report, report("0.5", "0.5", "0.5"));
    EXPECT_EQ(scoreTexts("", "").report, report("-nan", "-nan", "-nan"));
    EXPECT_EQ(scoreTexts("1 2 3\n4 5\n", "6 7\n8\n").report, report("0", "0", "-nan"));
    // -1 and 4294967295 would be the same read, but the second is out of range.
    EXPECT_EQ(scoreTexts("-1\n", "\t-1\r\n").report, report("1", "1", "1"));
    EXPECT_EQ(scoreTexts("1\n", "1\n\n4294967295\n"), (Outcome{Failure::outOfRange, 2, 3, ""}));
    EXPECT_EQ(scoreTexts("1\n2  3\n", "x\n"), (Outcome{Failure::noDigits, 1, 2, ""}));
    EXPECT_EQ(scoreTexts(std::string("1\n\0"
                                     "5\n",
                                     5),
                         "1\n"),
              (Outcome{Failure::noDigits, 1, 2, ""}));
}

// The check reads the tool's failures back from its messages; make sure it does.
TEST(ReferenceAgreement, ToolFailuresReadBackFromTheirMessages) {
    const auto oneByte = [] { return std::size_t{1}; };
    const auto outOfRange = agreement::scoreWithTool("1\n", "1\n\n4294967295\n", oneByte);
    EXPECT_FALSE(outOfRange.malformed);
    EXPECT_EQ(outOfRange.outcome, (Outcome{Failure::outOfRange, 2, 3, ""}));
    const auto noDigits = agreement::scoreWithTool("\n\n1 \x1b\n", "1\n", oneByte);
    EXPECT_FALSE(noDigits.malformed);
    EXPECT_EQ(noDigits.outcome, (Outcome{Failure::noDigits, 1, 3, ""}));
    const auto empty = agreement::scoreWithTool("1\n", " 1\n", oneByte);
    EXPECT_EQ(empty.outcome, (Outcome{Failure::noDigits, 2, 1, ""}));
    const auto scored = agreement::scoreWithTool("1 2 3\n4 5\n", "1 2\n3 4 5\n", oneByte);
    EXPECT_EQ(scored.outcome, (Outcome{Failure::none, 0, 0, report("0.8", "0.8", "0.8")}));
}

TEST(ReferenceAgreement, HandPickedInputs) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1 2 3\n4 5\n", "1 2\n3 4 5\n"},
        {"", ""},
        {"\n\n\n", "1\n"},
        {"1 2 3", "3 2 1"},
        {"1 2 \n3 \n", "1\r\n2 3\r\n"},
        {"-2147483648 2147483647 -1 +0 -0\n", "2147483648\n"},
        {"-2147483648 2147483647 -1 +0 -0\n", "-2147483649\n"},
        {"1 4294967295\n", "1\n"},
        {"0000000000000000000000000000042\n", "42\n"},
        {"00000000000000000000000000000000002147483648\n", "1\n"},
        {"1\n", "1 \n \n"},
        {"1\n", "1  2\n"},
        {std::string("5\0"
                     "7 8\n",
                     6),
         std::string("\0"
                     "1\n",
                     3)},
        {"\x80\xff"
         "1\n",
         "1\n"},
        {"1\x80 2\xff\n", "1 2\n"},
        {"\v\f\r\t9 8\r\n", "9\f\n8\v\n"},
        {"9\r\r 8\n", "\r\n"},
        {"+-5\n", "1\n"},
        {"0x1f 12abc\n", "0 12\n"},
        {"3 3 3\n3\n", "3 3\n"},
        {"1 2\n3 4\n", "1 3\n2 4\n"},
        {std::string(300, '9') + "\n", "1\n"},
        {"1 " + std::string(300, 'x') + "\n", "1\n"},
        {"1\n==\n2\n", "2\n"},
    };
    for (const auto& [first, second] : cases)
        expectAgreement(first, second);
}

// Random files built from the pieces that matter to the reader.
TEST(ReferenceAgreement, SeededRandomInputs) {
    const std::vector<std::string> fragments = {"0",
                                                "1",
                                                "7",
                                                "42",
                                                "-",
                                                "+",
                                                " ",
                                                " ",
                                                " ",
                                                "\n",
                                                "\n",
                                                "\r",
                                                "\t",
                                                "\v",
                                                "\f",
                                                "x",
                                                "0x",
                                                "2147483647",
                                                "2147483648",
                                                "-2147483648",
                                                "4294967295",
                                                "0000000000000",
                                                std::string(1, '\0'),
                                                "\x80",
                                                "\xff",
                                                "99999999999"};
    std::mt19937 random(2024);
    for (int round = 0; round < 3000; ++round) {
        std::string files[2];
        for (std::string& file : files) {
            const int length = static_cast<int>(random() % 40);
            for (int i = 0; i < length; ++i) {
                // Mostly well-formed tokens, so that many files get all the way to a report.
                if (random() % 3 != 0) {
                    file += std::to_string(random() % 12) + (random() % 4 ? " " : "\n");
                } else {
                    file += fragments[random() % fragments.size()];
                }
            }
        }
        const std::string difference =
            checkPackedInput(pack({static_cast<std::uint8_t>(random() % 10),
                                   static_cast<std::uint8_t>(random()), files[0], files[1]}));
        EXPECT_EQ(difference, "") << testing::PrintToString(files[0]) << " / "
                                  << testing::PrintToString(files[1]);
    }
}

// The fuzz target's corpus cut to the inputs that still reach all it covers (libFuzzer's -merge=1)
// and every input it found wrong, which fuzz/run.sh keeps there; the folders beside them hold
// the other targets' inputs.
TEST(ReferenceAgreement, FuzzerRegressions) {
    const std::filesystem::path directory = std::filesystem::path(FIXTURE_DIR) / "regressions";
    ASSERT_TRUE(std::filesystem::is_directory(directory)) << directory << " is missing";
    std::size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (!entry.is_regular_file()) continue;
        ++replayed;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        EXPECT_EQ(checkPackedInput(bytes), "") << entry.path();
        const PackedInput input = agreement::unpack(bytes);
        expectAgreement(input.first, input.second);
    }
    EXPECT_GT(replayed, 0u) << "no regression inputs in " << directory;
}

}  // namespace
}  // namespace clusterscore
