// End-to-end: the built clusterscore-report given the reads of the call (--reads) and told to
// drop the suffixes of read names (--drop-size, --drop-mate), beside the built converter and
// scorer on the same files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "support/run_binary.hpp"
#include "support/tab_fields.hpp"
#include "support/test_folder.hpp"

namespace clusterscore {
namespace {

using test_support::ProgramRun;
using test_support::runProgram;
using test_support::slurp;
using test_support::tabFields;
using test_support::writeFile;

const std::string kReport = REPORT_BINARY;
const std::string kScore = CLUSTERSCORE_BINARY;
const std::string kConvert = CONVERT_BINARY;

// The reference: r1 r2 in A, r3 r4 in B. The run: r1 r2 r3 in one cluster, r5 alone. The
// reads file: r1 to r6, so that the run lacks r4 (which the reference lists) and r6 (which it
// does not): 2, where without the reads file it lacks 1.
const std::string kTruth = "r1\tA\nr2\tA\nr3\tB\nr4\tB\n";
const std::string kRun = "r1\tr1\nr1\tr2\nr1\tr3\nr5\tr5\n";
const std::string kReads = ">r1 x\nACGT\n>r2\nAC\nGT\n>r3\nA\n>r4\nA\n>r5\nA\n>r6\nA\n";

// Each a report's second line, the run's row, split into fields.
std::vector<std::string> rowOf(const ProgramRun& run) {
    const std::size_t start = run.out.find('\n') + 1;
    return tabFields(run.out.substr(start, run.out.find('\n', start) - start));
}

void writeGzip(const std::string& path, const std::string& text) {
    gzFile file = gzopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(gzwrite(file, text.data(), static_cast<unsigned>(text.size())),
              static_cast<int>(text.size()));
    ASSERT_EQ(gzclose(file), Z_OK);
}

class ReportReads : public test_support::TestFolder {
  protected:
    void SetUp() override {
        TestFolder::SetUp();
        writeFile(in("truth.tsv"), kTruth);
        writeFile(in("clu.tsv"), kRun);
        writeFile(in("reads.fa"), kReads);
    }
    static ProgramRun report(std::vector<std::string> arguments, const std::string& input = "") {
        arguments.insert(arguments.begin(), kReport);
        return runProgram(arguments, input);
    }
    std::string says(const std::string& line) const { return "clusterscore-report: " + line; }
};

// lacks counts the reads of the reads file that the run does not list, by hand: r4 and r6.
// Every other figure is the one without the reads file, and the scores are the scorer's on one
// conversion by the same reads file, whose summary counts the same lacking reads.
TEST_F(ReportReads, LacksCountsTheReadsFilesReadsThatTheRunDoesNotList) {
    const ProgramRun plain = report({"truth:" + in("truth.tsv"), "mmseqs:" + in("clu.tsv")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const ProgramRun run =
        report({"--reads", in("reads.fa"), "truth:" + in("truth.tsv"), "mmseqs:" + in("clu.tsv")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> row = rowOf(run);
    ASSERT_EQ(row.size(), 17u);
    EXPECT_EQ(row[1], "4") << "reads";
    EXPECT_EQ(row[3], "2") << "lacks r4 and r6";
    EXPECT_EQ(row[4], "1") << "extra r5";
    EXPECT_EQ(rowOf(plain)[3], "1") << "lacks r4 of the reference";
    row[3] = "1";
    EXPECT_EQ(row, rowOf(plain)) << "the rest as without the reads file";
    EXPECT_EQ(run.err, says(in("reads.fa") + ": 6 reads (the reads file)\n") +
                           says(in("truth.tsv") + ": 4 reads in 2 clusters (the reference)\n") +
                           says(in("clu.tsv") +
                                ": 4 reads in 2 clusters; 1 not in the reference (first: \"r5\"); "
                                "lacks 1 of its 4 reads (first: \"r4\")\n"));

    const ProgramRun converted =
        runProgram({kConvert, "-o", in("c"), "--reads", in("reads.fa"), "truth:" + in("truth.tsv"),
                    "mmseqs:" + in("clu.tsv")});
    ASSERT_EQ(converted.status, 0) << converted.err;
    EXPECT_NE(converted.err.find("clu.tsv: 4 reads in 2 clusters; 0 not in the reference; lacks 2 "
                                 "of its 6 reads"),
              std::string::npos)
        << converted.err;
    EXPECT_EQ(runProgram({kScore, in("c/truth.tsv.clusters"), in("c/clu.tsv.clusters")}).out,
              "Sensitivity " + row[5] + "\nPrecision " + row[6] + "\nF-measure " + row[7] + "\n");

    // The same however the reads and the run are read: FASTQ, gzip, one thread or more, a run
    // placed on the reference or sorted on its own (from standard input), a run that lists
    // every read of the reads file (lacks 0).
    const std::string fastq =
        "@r1\nA\n+\nI\n@r2\nA\n+\nI\n@r3\nA\n+\nI\n@r4\nA\n+\nI\n"
        "@r5\nA\n+\nI\n@r6 desc\nA\n+\nI\n";
    writeGzip(in("reads.fq.gz"), fastq);
    writeFile(in("all.tsv"), kRun + "r4\tr4\nr4\tr6\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        std::string lacks;
    };
    const Case cases[] = {
        {{"--reads", in("reads.fq.gz"), "truth:" + in("truth.tsv"), "mmseqs:" + in("clu.tsv")},
         "",
         "2"},
        {{"-t", "1", "--reads", in("reads.fa"), "truth:" + in("truth.tsv"),
          "mmseqs:" + in("clu.tsv")},
         "",
         "2"},
        {{"-t", "4", "--reads", in("reads.fa"), "truth:" + in("truth.tsv"),
          "mmseqs:" + in("clu.tsv")},
         "",
         "2"},
        {{"--reads", in("reads.fa"), "truth:" + in("truth.tsv"), "run=mmseqs:-"}, kRun, "2"},
        {{"--reads", in("reads.fa"), "truth:" + in("truth.tsv"), "mmseqs:" + in("clu.tsv"),
          "mmseqs:" + in("all.tsv")},
         "",
         "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const ProgramRun again = report(c.arguments, c.input);
        ASSERT_EQ(again.status, 0) << again.err;
        std::vector<std::string> first = rowOf(again);
        first[0] = row[0];
        first[3] = "1";
        EXPECT_EQ(first, row);
        const std::size_t last = again.out.rfind('\n', again.out.size() - 2) + 1;
        EXPECT_EQ(tabFields(again.out.substr(last, again.out.size() - last - 1))[3], c.lacks);
    }
}

// An input that names a read outside the reads file fails the call with the converter's error,
// its line and all; nothing is printed on standard output.
TEST_F(ReportReads, AReadOutsideTheReadsFileIsTheConvertersError) {
    writeFile(in("small.fa"), ">r1\nA\n>r2\nA\n>r3\nA\n>r4\nA\n");
    writeFile(in("wide.tsv"), kTruth + "r9\tC\n");
    const struct {
        std::vector<std::string> inputs;
        std::string error;
    } cases[] = {
        {{"truth:" + in("truth.tsv"), "mmseqs:" + in("clu.tsv")},
         in("clu.tsv") + ":4: read \"r5\" is not in the reads file " + in("small.fa")},
        {{"truth:" + in("wide.tsv"), "mmseqs:" + in("clu.tsv")},
         in("wide.tsv") + ":5: read \"r9\" is not in the reads file " + in("small.fa")},
    };
    for (const auto& [inputs, error] : cases) {
        SCOPED_TRACE(inputs[0]);
        std::vector<std::string> call = {"--reads", in("small.fa")};
        call.insert(call.end(), inputs.begin(), inputs.end());
        const ProgramRun run = report(call);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(says(error) + "\n"), std::string::npos) << run.err;
        call.insert(call.begin(), {kConvert, "-o", in("o")});
        const ProgramRun converted = runProgram(call);
        EXPECT_EQ(converted.status, 1);
        EXPECT_NE(converted.err.find("clusterscore-convert: " + error + "\n"), std::string::npos)
            << converted.err;
    }
    // A run read from standard input cannot be read again for the name: the count is said.
    const ProgramRun piped =
        report({"--reads", in("small.fa"), "truth:" + in("truth.tsv"), "mmseqs:-"}, kRun);
    EXPECT_EQ(piped.status, 1);
    EXPECT_NE(piped.err.find(
                  says("standard input: 1 read is not in the reads file " + in("small.fa") + "\n")),
              std::string::npos)
        << piped.err;
    // The reads file's own errors are the converter's.
    writeFile(in("twice.fa"), ">r1\nA\n>r2\nA\n>r1\nA\n");
    writeFile(in("none.fa"), "\n");
    const ProgramRun twice =
        report({"--reads", in("twice.fa"), "truth:" + in("truth.tsv"), "mmseqs:" + in("clu.tsv")});
    EXPECT_EQ(twice.status, 1);
    EXPECT_EQ(twice.err,
              says(in("twice.fa") + ":5: read \"r1\" listed twice (first as read number 0)\n"));
    const ProgramRun none =
        report({"--reads", in("none.fa"), "truth:" + in("truth.tsv"), "mmseqs:" + in("clu.tsv")});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, says(in("none.fa") + ": holds no reads, so no input can name a read of it "
                                             "(the --reads file)\n"));
}

// Cluster files name their reads by numbers: a reads file, or a suffix to drop, has nothing to
// apply to.
TEST_F(ReportReads, ClusterFilesAloneAreAUsageError) {
    writeFile(in("a.clusters"), "0 1\n2\n");
    const ProgramRun reads =
        report({"--reads", in("reads.fa"), in("a.clusters"), in("a.clusters")});
    EXPECT_EQ(reads.status, 2);
    EXPECT_NE(reads.err.find("--reads gives the reads that inputs name, and every input is a "
                             "cluster file"),
              std::string::npos)
        << reads.err;
    const ProgramRun drop = report({"--drop-size", in("a.clusters"), in("a.clusters")});
    EXPECT_EQ(drop.status, 2);
    EXPECT_NE(drop.err.find("--drop-size drops a suffix from read names"), std::string::npos)
        << drop.err;
}

// Names that differ by a suffix share no read: the error names the option that drops it, and
// with it the table is the one of the names without their suffixes, the reads file's too.
TEST_F(ReportReads, DroppedSuffixesMakeTheNamesThePlainOnes) {
    writeFile(in("sized.tsv"),
              "r1/1;size=3\tr1/1;size=3\nr1/1;size=3\tr2/2;size=1\nr1/1;size=3\tr3/1;size=1\n"
              "r5/1;size=2\tr5/1;size=2\n");
    writeFile(in("sized.fa"), ">r1/1\nA\n>r2/2\nA\n>r3/1\nA\n>r4/1\nA\n>r5/1\nA\n>r6/2\nA\n");
    const ProgramRun apart = report({"truth:" + in("truth.tsv"), "mmseqs:" + in("sized.tsv")});
    EXPECT_EQ(apart.status, 1);
    EXPECT_EQ(apart.out, "");
    EXPECT_NE(apart.err.find("here \"r1/1;size=3\", there \"r1\"; do both name reads the same "
                             "way? --drop-size drops a trailing \";size=N\", --drop-mate drops a "
                             "trailing \"/1\" or \"/2\"\n"),
              std::string::npos)
        << apart.err;
    const ProgramRun plain = report({"--reads", in("reads.fa"), "truth:" + in("truth.tsv"),
                                     "run=mmseqs:" + in("clu.tsv"), "--per-cluster", in("p.tsv")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const ProgramRun dropped =
        report({"--drop-size", "--drop-mate", "--reads", in("sized.fa"), "truth:" + in("truth.tsv"),
                "run=mmseqs:" + in("sized.tsv"), "--per-cluster", in("d.tsv")});
    ASSERT_EQ(dropped.status, 0) << dropped.err;
    EXPECT_EQ(dropped.out, plain.out);
    EXPECT_EQ(rowOf(dropped)[3], "2");
    // The clusters keep their names as the run writes them.
    EXPECT_NE(slurp(in("d.tsv")).find("r1/1;size=3"), std::string::npos);
}

}  // namespace
}  // namespace clusterscore
