/*
 * Checks that read names taken from FASTA, FASTQ and read_ids.tsv text get the right numbers, and
 * that the table behind them keeps those numbers. The parsing tests feed in-memory text in small
 * pieces and compare either the names that reached the table's sink or the exact error message.
 * The table tests add names directly and look them up again while it grows. Numbers start at 0 and
 * follow the order of first appearance, so the list of written names doubles as the expected
 * numbering.
 */
#include "convert/reads_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/read_ids_file.hpp"
#include "io/file_error.hpp"
#include "support/numbered_names.hpp"
#include "support/text_input.hpp"

namespace clusterscore {
namespace {

// The text arrives three bytes per call, so names, line ends and the byte-order mark are split
// between calls. An input without names must return an empty first name, which is why
// names.front() is guarded.
std::vector<std::string> namesOf(const std::string& text) {
    std::string first;
    const std::vector<std::string> names = test_support::numberedNames([&](ReadNames& into) {
        first = readReadNames(test_support::textReader(text, 3), "reads.fq", into);
    });
    EXPECT_EQ(first, names.empty() ? "" : names.front()) << "the first name is returned";
    return names;
}

// The text "no error" matches none of the expected messages, so input that is wrongly accepted
// shows up as a plain mismatch. An exception of another type is not caught here and fails the
// test.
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
    // A name ends at the first space or tab: "r1 desc here" gives r1 and "r2\tx" gives r2. A
    // record may have several sequence lines or an empty one, and the last line needs no line
    // feed.
    EXPECT_EQ(namesOf(">r1 desc here\nACGT\nACGT\n>r2\tx\n\n>r3\nAC"), (Names{"r1", "r2", "r3"}));
    // a quality line may start with '@' or '+'
    EXPECT_EQ(namesOf("@r1 1:N\nACGT\n+\n@@@@\n@q2\nAC\n+q2\n+I\n\n"), (Names{"r1", "q2"}));
    // Empty lines before the first record are skipped, and the final quality line may lack its
    // line feed.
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

TEST(ReadsFile, HugeSequenceLinesTakeNoMemory) {
    // This is 3,145,728 bytes, so at three bytes per call one sequence spans over a million calls,
    // and the header after it must still be recognised.
    const std::string sequence(3 << 20, 'A');
    EXPECT_EQ(namesOf(">chr1\n" + sequence + "\n>chr2\n" + sequence), (Names{"chr1", "chr2"}));
}

}  // namespace
}  // namespace clusterscore

namespace clusterscore {
namespace {

TEST(ReadNames, NumbersInOrderOfAdditionThroughTableGrowth) {
    // The modulus is prime and larger than any i used, so all 200,000 names differ while their
    // digits jump about: 126 gives read/997794 and 127 gives read/5710. The largest product,
    // 199,999 * 7919 = 1,583,792,081, still fits a 32-bit int.
    const auto nameOf = [](int i) {
        return std::string("read/").append(std::to_string(i * 7919 % 1'000'003));
    };
    Names expected;
    for (int i = 0; i < 200'000; ++i)
        expected.push_back(nameOf(i));
    const Names written = test_support::numberedNames([&](ReadNames& names) {
        // A lookup must also work before anything has been added.
        EXPECT_FALSE(names.find("r0"));
        for (int i = 0; i < 200'000; ++i)
            ASSERT_EQ(names.add(nameOf(i)), static_cast<std::uint32_t>(i));
        EXPECT_EQ(names.size(), 200'000u);
        for (int i = 0; i < 200'000; i += 37) {
            EXPECT_EQ(names.add(nameOf(i)), static_cast<std::uint32_t>(i)) << "no second number";
            EXPECT_EQ(names.find(nameOf(i)), static_cast<std::uint32_t>(i));
        }
        // Near misses of the stored "read/0" must not match: its bare prefix, "read/0x" with a
        // character more, and "ead/0" with the first one gone.
        EXPECT_FALSE(names.find("read/"));
        EXPECT_FALSE(names.find(nameOf(0) + "x"));
        EXPECT_FALSE(names.find(std::string_view(nameOf(0)).substr(1)));
        EXPECT_EQ(names.size(), 200'000u);
    });
    EXPECT_EQ(written, expected) << "each name is written once, when first numbered";
}

// The table starts small and grows many times on the way: every number survives each growth.
TEST(ReadNames, TableKeepsNumbersAsItGrows) {
    test_support::KeptNames names;
    for (std::uint32_t i = 0; i < 100'000; ++i) {
        ASSERT_EQ(names.add(std::string("n").append(std::to_string(i))), i);
        // Looking up a sample of the earlier numbers during the filling shows a lost one soon
        // after the growth that lost it. At i = 997 the sample is 0, 331, 662 and 993.
        if (i % 997 == 0) {
            for (std::uint32_t j = 0; j <= i; j += 331)
                ASSERT_EQ(names.find(std::string("n").append(std::to_string(j))), j);
        }
    }
    for (std::uint32_t i = 0; i < 100'000; ++i)
        ASSERT_EQ(names.find(std::string("n").append(std::to_string(i))), i);
    EXPECT_EQ(names.name(0), "n0") << "each new name reaches the sink";
    EXPECT_EQ(names.name(99'999), "n99999");
}

// An earlier call's read_ids.tsv numbers its names as it did; later names come after them.
TEST(EarlierReadIds, NumberAsTheEarlierCallAndAppend) {
    const Names written = test_support::numberedNames([](ReadNames& names) {
        // The byte-order mark and the empty line take no number, so r_c is still number 2. The
        // four-byte pieces put the mark and the first digit in one call.
        const std::string first =
            readEarlierReadIds(test_support::textReader("\xef\xbb\xbf"
                                                        "0\tr_b\n1\tr a\n\n2\tr_c\n",
                                                        4),
                               "ids.tsv", names);
        EXPECT_EQ(first, "r_b");
        EXPECT_EQ(names.find("r a"), 1u) << "a name keeps its spaces";
        EXPECT_EQ(names.add("r_new"), 3u);
        // A name from the earlier file keeps its old number even after a new one was appended, and
        // is not written a second time.
        EXPECT_EQ(names.add("r_c"), 2u);
    });
    EXPECT_EQ(written, (Names{"r_b", "r a", "r_c", "r_new"}));
}

TEST(EarlierReadIds, Errors) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"0\ta\n2\tb\n",
         "ids.tsv:2: expected \"1<TAB>NAME\", as in a read_ids.tsv that clusterscore-convert "
         "wrote, found \"2\\tb\""},
        {"a\t0\n",
         "ids.tsv:1: expected \"0<TAB>NAME\", as in a read_ids.tsv that clusterscore-convert "
         "wrote, found \"a\\t0\""},
        {"0 a\n",
         "ids.tsv:1: expected \"0<TAB>NAME\", as in a read_ids.tsv that clusterscore-convert "
         "wrote, found \"0 a\""},
        {"0\t\n", "ids.tsv:1: empty read name"},
        {"0\ta\n1\tb\n2\ta\n", "ids.tsv:3: read \"a\" listed twice (first as read number 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case gets its own table, since names left over from one case could change the next
        // one's message.
        ReadNames names;
        try {
            readEarlierReadIds(test_support::textReader(c.text), "ids.tsv", names);
            ADD_FAILURE() << "no error";
        } catch (const InputError& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
    }
}

}  // namespace
}  // namespace clusterscore
