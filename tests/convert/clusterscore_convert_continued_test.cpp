// End-to-end: calls of the built clusterscore-convert that continue the read_ids.tsv of an
// earlier one, whatever form that file was saved in, one after another as a user would chain
// them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.hpp"
#include "support/test_folder.hpp"

namespace clusterscore {
namespace {

using test_support::ProgramRun;
using test_support::runProgram;
using test_support::slurp;
using test_support::writeFile;

const std::string kConvert = CONVERT_BINARY;

class ContinuedReadIds : public test_support::TestFolder {
  protected:
    ProgramRun convert(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), kConvert);
        return runProgram(arguments);
    }
};

// The read_ids.tsv of three reads as clusterscore-convert writes it, and saved again in other
// forms, as an editor or a transfer between systems leaves it.
const std::string kClean = "0\tread_a\n1\tread_b\n2\tread_c\n";
const struct {
    const char* form;
    std::string text;
} kForms[] = {
    {"as written", kClean},
    {"with a byte-order mark", "\xef\xbb\xbf" + kClean},
    {"with Windows line endings", "0\tread_a\r\n1\tread_b\r\n2\tread_c\r\n"},
    {"with both",
     "\xef\xbb\xbf"
     "0\tread_a\r\n1\tread_b\r\n2\tread_c\r\n"},
    {"with both line endings",
     "\xef\xbb\xbf"
     "0\tread_a\r\n1\tread_b\n2\tread_c\r\r\n"},
    {"without its last line feed", "0\tread_a\n1\tread_b\r\n2\tread_c"},
    {"with both and no last line feed",
     "\xef\xbb\xbf"
     "0\tread_a\r\n1\tread_b\r\n2\tread_c\r"},
};

// Each form is continued by three calls in a row: -i with the saved file, -i with what that
// call wrote, and a call into the second's folder, which takes its read_ids.tsv by default.
// Every read_ids.tsv written is clean, each call adds its new reads after the others, and the
// cluster files are those of the file as written, byte for byte.
TEST_F(ContinuedReadIds, AreWrittenCleanAndReadAgainWhateverTheirForm) {
    writeFile(in("first.tsv"), "read_a\tX\nread_c\tY\nread_d\tY\n");
    writeFile(in("second.tsv"), "read_d\tP\nread_b\tQ\nread_e\tQ\n");
    const std::string afterFirst = kClean + "3\tread_d\n";
    const std::string afterSecond = afterFirst + "4\tread_e\n";
    std::vector<std::string> clusters;  // of the first form, the others must match them
    for (const auto& form : kForms) {
        SCOPED_TRACE(form.form);
        const std::string name = std::to_string(&form - kForms);
        writeFile(in(name + ".tsv"), form.text);
        const std::string one = in(name + "-one"), two = in(name + "-two");

        const ProgramRun first =
            convert({"-o", one, "-i", in(name + ".tsv"), "truth:" + in("first.tsv")});
        ASSERT_EQ(first.status, 0) << first.err;
        EXPECT_EQ(slurp(one + "/read_ids.tsv"), afterFirst);

        const ProgramRun second =
            convert({"-o", two, "-i", one + "/read_ids.tsv", "truth:" + in("second.tsv")});
        ASSERT_EQ(second.status, 0) << second.err;
        EXPECT_EQ(slurp(two + "/read_ids.tsv"), afterSecond);

        const ProgramRun third = convert({"-o", two, "again=truth:" + in("first.tsv")});
        ASSERT_EQ(third.status, 0) << third.err;
        EXPECT_NE(third.err.find(two + "/read_ids.tsv: 5 reads numbered by an earlier call"),
                  std::string::npos)
            << third.err;
        EXPECT_EQ(slurp(two + "/read_ids.tsv"), afterSecond);

        const std::vector<std::string> made = {slurp(one + "/first.tsv.clusters"),
                                               slurp(two + "/second.tsv.clusters"),
                                               slurp(two + "/again.clusters")};
        EXPECT_EQ(made[0], made[2]) << "the first input, numbered alike by the first and third";
        if (clusters.empty()) clusters = made;
        EXPECT_EQ(made, clusters);
    }
}

}  // namespace
}  // namespace clusterscore
