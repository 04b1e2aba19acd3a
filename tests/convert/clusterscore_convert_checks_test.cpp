// End-to-end: the built clusterscore-convert on inputs that would otherwise give a wrong score
// without a word: an empty run, a truth table after a tool's output, tool outputs numbered
// alone, a header of unknown words read as a read, a comma-separated truth table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.hpp"
#include "support/test_folder.hpp"

namespace clusterscore {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::runProgram;
using test_support::slurp;
using test_support::writeFile;

const std::string kConvert = CONVERT_BINARY;
const std::string kFixtures = FIXTURE_DIR "/convert";

std::string fixture(const std::string& name) {
    return kFixtures + "/" + name;
}

bool says(const ProgramRun& run, const std::string& line) {
    return run.err.find("clusterscore-convert: " + line + "\n") != std::string::npos;
}

const std::string kFreshNumbering = "warning: no truth table, --read-ids or --reads in this call";

class ConvertChecks : public test_support::TestFolder {
  protected:
    ProgramRun convert(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), kConvert);
        return runProgram(arguments);
    }
};

// An output that a crashed tool left empty is an error wherever it stands after the
// reference, and the call writes nothing; a file of comments and blank lines is as empty.
TEST_F(ConvertChecks, AnEmptyRunFailsTheCallAndWritesNothing) {
    writeFile(in("empty.uc"), "");
    writeFile(in("comments.tsv"), "# mmseqs was stopped\n\n");
    writeFile(in("reads.fq"), slurp(fixture("reads.fq")));
    const struct {
        std::vector<std::string> inputs;
        std::string empty;
    } cases[] = {
        {{"truth:" + fixture("truth.tsv"), "uc:" + in("empty.uc")}, in("empty.uc")},
        {{"truth:" + fixture("truth.tsv"), "mmseqs:" + in("comments.tsv"),
          "uc:" + fixture("run.uc")},
         in("comments.tsv")},
        {{"-r", in("reads.fq"), "uc:" + in("empty.uc")}, in("empty.uc")},
    };
    for (const auto& [inputs, empty] : cases) {
        std::vector<std::string> call = {"-o", in("out")};
        call.insert(call.end(), inputs.begin(), inputs.end());
        const ProgramRun run = convert(call);
        SCOPED_TRACE(inputs[0]);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(says(run, empty + ": holds no reads; did the tool that wrote it finish?"))
            << run.err;
        EXPECT_FALSE(fs::exists(in("out"))) << "nothing is written";
    }
}

// The first input is the reference: a truth table after a tool's output is scored the wrong
// way round, and says so; where the truth comes first, or a reads file is the reference,
// nothing is said.
TEST_F(ConvertChecks, ATruthTableAfterAToolOutputGetsAWarning) {
    const std::string warning = "warning: " + fixture("truth.tsv") +
                                ": a truth table given after " + fixture("run.uc") +
                                ", a tool's output: the first input is the reference that the "
                                "others are measured against; give the truth first";
    const ProgramRun swapped =
        convert({"-o", in("a"), "uc:" + fixture("run.uc"), "truth:" + fixture("truth.tsv")});
    EXPECT_EQ(swapped.status, 0) << swapped.err;
    EXPECT_TRUE(says(swapped, warning)) << swapped.err;
    EXPECT_LT(swapped.err.find(warning), swapped.err.find(fixture("truth.tsv") + ": 10 reads"))
        << "the warning comes before the truth's summary";

    const ProgramRun inOrder =
        convert({"-o", in("b"), "truth:" + fixture("truth.tsv"), "uc:" + fixture("run.uc")});
    const ProgramRun readsFirst =
        convert({"-o", in("c"), "-r", fixture("reads.fq"), "uc:" + fixture("run.uc"),
                 "truth:" + fixture("truth.tsv")});
    for (const ProgramRun* run : {&inOrder, &readsFirst}) {
        EXPECT_EQ(run->status, 0) << run->err;
        EXPECT_EQ(run->err.find("warning"), std::string::npos) << run->err;
    }
}

// Tool outputs converted alone are numbered by that call only, so scoring them against a truth
// converted in another call gives a wrong score: the call says so, unless a truth, a reads
// file or an earlier numbering (given, or found in the out dir) numbers them too.
TEST_F(ConvertChecks, ToolOutputsNumberedAloneGetAWarning) {
    ASSERT_EQ(convert({"-o", in("truth"), "truth:" + fixture("truth.tsv")}).status, 0);
    ASSERT_EQ(convert({"-o", in("continued"), "truth:" + fixture("truth.tsv")}).status, 0);
    const std::string uc = "uc:" + fixture("run.uc");
    const struct {
        std::vector<std::string> call;
        bool warned;
    } cases[] = {
        {{"-o", in("alone"), uc, "mmseqs:" + fixture("clu.tsv")}, true},
        {{"-o", in("with_truth"), uc, "truth:" + fixture("truth.tsv")}, false},
        {{"-o", in("given"), "-i", in("truth/read_ids.tsv"), uc}, false},
        {{"-o", in("reads"), "-r", fixture("reads.fq"), uc}, false},
        {{"-o", in("continued"), uc}, false},  // its read_ids.tsv is read first
    };
    for (const auto& [call, warned] : cases) {
        SCOPED_TRACE(call[1]);
        const ProgramRun run = convert(call);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find(kFreshNumbering) != std::string::npos, warned) << run.err;
    }
    const ProgramRun alone = convert({"-o", in("alone2"), uc});
    EXPECT_EQ(alone.err.substr(alone.err.rfind("clusterscore-convert: ")),
              "clusterscore-convert: " + kFreshNumbering +
                  ": the identifiers of its files are numbered afresh and agree with no other "
                  "call's; convert the truth in the same call, or give --read-ids with the "
                  "read_ids.tsv of the call that converted it\n")
        << "said last, after the summaries";
}

// The summary names the first reference read, in the reference's order, that an input lacks,
// whatever the reference: the first input, a reads file or an earlier read_ids.tsv.
TEST_F(ConvertChecks, SummariesNameTheFirstLackingRead) {
    // lacks read_04 and read_09, and read_11 is its own
    writeFile(in("run.tsv"),
              "read_01\tread_01\nread_01\tread_02\nread_01\tread_03\nread_05\tread_05\n"
              "read_05\tread_06\nread_05\tread_07\nread_05\tread_08\nread_05\tread_10\n"
              "read_05\tread_11\n");
    ASSERT_EQ(convert({"-o", in("earlier"), "truth:" + fixture("truth.tsv")}).status, 0);
    const std::string summary = in("run.tsv") +
                                ": 9 reads in 2 clusters; 1 not in the reference (first: "
                                "\"read_11\"); lacks 2 of its 10 reads (first: \"read_04\")";
    for (const std::vector<std::string>& reference : std::vector<std::vector<std::string>>{
             {"truth:" + fixture("truth.tsv")},
             {"-i", in("earlier/read_ids.tsv")},
         }) {
        std::vector<std::string> call = {"-o", in("out_" + reference[0].substr(0, 2))};
        call.insert(call.end(), reference.begin(), reference.end());
        call.push_back("mmseqs:" + in("run.tsv"));
        const ProgramRun run = convert(call);
        SCOPED_TRACE(reference[0]);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(says(run, summary)) << run.err;
    }
    // A reads file names every read, so read_11 is an error there: the run less that line. Its
    // order is read_10, read_09, ..., read_01, so that read_09 comes first.
    const std::string run = slurp(in("run.tsv"));
    writeFile(in("short.tsv"), run.substr(0, run.find("read_05\tread_11")));
    const ProgramRun reads =
        convert({"-o", in("reads"), "-r", fixture("reads.fq"), "mmseqs:" + in("short.tsv")});
    EXPECT_EQ(reads.status, 0) << reads.err;
    EXPECT_TRUE(says(reads, in("short.tsv") +
                                ": 8 reads in 2 clusters; 0 not in the reference; lacks 2 of its "
                                "10 reads (first: \"read_09\")"))
        << reads.err;
}

// A first line of words that the header detection does not know is read as a read: each run
// lacks it, and the summary says it may be a header; --header skips it, and --no-header, which
// says the line is data, or a first read that shares its label, gives no hint.
TEST_F(ConvertChecks, AnUnknownHeaderReadAsAReadIsNamedWithAHint) {
    writeFile(in("truth.tsv"), "transcript\tgene\n" + slurp(fixture("truth.tsv")));
    writeFile(in("shared.tsv"), "read_00\ttaxon_A\n" + slurp(fixture("truth.tsv")));
    const std::string run = "uc:" + fixture("run.uc");
    const std::string lacks = fixture("run.uc") +
                              ": 10 reads in 5 clusters; 0 not in the "
                              "reference; lacks 1 of its 11 reads (first: ";
    const struct {
        std::vector<std::string> call;
        std::string summary;
    } cases[] = {
        {{"truth:" + in("truth.tsv"), run},
         lacks + "\"transcript\", the reference's first line: if it is a header, --header skips "
                 "it)"},
        {{"--no-header", "truth:" + in("truth.tsv"), run}, lacks + "\"transcript\")"},
        {{"truth:" + in("shared.tsv"), run}, lacks + "\"read_00\")"},
        {{"--header", "truth:" + in("truth.tsv"), run},
         fixture("run.uc") +
             ": 10 reads in 5 clusters; 0 not in the reference; lacks 0 of its 10 reads"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& [inputs, summary] = cases[i];
        std::vector<std::string> call = {"-o", in("out" + std::to_string(i))};
        call.insert(call.end(), inputs.begin(), inputs.end());
        const ProgramRun converted = convert(call);
        SCOPED_TRACE(inputs[0]);
        EXPECT_EQ(converted.status, 0) << converted.err;
        EXPECT_TRUE(says(converted, summary)) << converted.err;
    }
}

// A truth table whose lines hold commas and no tab is comma-separated: its error says so, for
// either column order and for --columns; a line of one field without a comma gets no hint.
TEST_F(ConvertChecks, ACommaSeparatedTableGetsAHint) {
    const std::string hint =
        "; the file looks comma-separated, but the format wants a tab between columns (convert "
        "it, e.g. with tr , '\\t')";
    writeFile(in("truth.csv"), "read_1,A\nread_2,A\n");
    writeFile(in("rev.csv"), "A,read_1\n");
    writeFile(in("spaces.tsv"), "read_1 A\n");
    const struct {
        std::vector<std::string> inputs;
        std::string error;
    } cases[] = {
        {{"truth:" + in("truth.csv")},
         in("truth.csv") + ":1: expected 2 or more tab-separated columns, found 1 in \"read_1,A\"" +
             hint},
        {{"truth-rev:" + in("rev.csv")},
         in("rev.csv") + ":1: expected 2 or more tab-separated columns, found 1 in \"A,read_1\"" +
             hint},
        {{"--columns", "1,2", "truth:" + in("truth.csv")},
         in("truth.csv") +
             ":1: expected 2 or more tab-separated columns (--columns), found 1 in \"read_1,A\"" +
             hint},
        {{"truth:" + in("spaces.tsv")},
         in("spaces.tsv") +
             ":1: expected 2 or more tab-separated columns, found 1 in \"read_1 A\""},
    };
    for (const auto& [inputs, error] : cases) {
        std::vector<std::string> call = {"-o", in("out")};
        call.insert(call.end(), inputs.begin(), inputs.end());
        const ProgramRun run = convert(call);
        SCOPED_TRACE(inputs.back());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "clusterscore-convert: " + error + "\n");
    }
}

}  // namespace
}  // namespace clusterscore
