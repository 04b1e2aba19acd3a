// End-to-end: the built clusterscore-convert on the fixture files in fixtures/convert, its
// outputs read back, and scored by the built clusterscore.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.hpp"

namespace clusterscore {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::runProgram;

const std::string kConvert = CONVERT_BINARY;
const std::string kScore = CLUSTERSCORE_BINARY;
const std::string kFixtures = FIXTURE_DIR "/convert";

std::string fixture(const std::string& name) {
    return kFixtures + "/" + name;
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh, empty directory per test.
class ConvertCli : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(::testing::TempDir()) /
               ("convert_cli_" + std::to_string(::getpid()) + "_" + test->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string in(const std::string& name) const { return (dir_ / name).string(); }

    ProgramRun convert(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), kConvert);
        return runProgram(arguments);
    }

    // Gzips `source` into the test directory with the system's gzip.
    std::string gzipped(const std::string& source, const std::string& name) const {
        const std::string target = in(name);
        writeFile(target, "");
        const ProgramRun run = runProgram({"/bin/gzip", "-c", source}, "", target);
        EXPECT_EQ(run.status, 0) << run.err;
        return target;
    }

    fs::path dir_;
};

const std::string kReadIdsInOrderOfAppearance =
    "0\tread_01\n1\tread_02\n2\tread_03\n3\tread_04\n4\tread_05\n5\tread_06\n6\tread_07\n"
    "7\tread_08\n8\tread_09\n9\tread_10\n";

TEST_F(ConvertCli, EveryFormatInOneCallSharesIdentifiers) {
    const ProgramRun run =
        convert({"--out-dir", in("out"), "truth:" + fixture("truth.tsv"),
                 "truth-rev:" + fixture("truth_rev.tsv"), "cdhit:" + fixture("run.clstr"),
                 "uc:" + fixture("run.uc"), "mmseqs:" + fixture("clu.tsv")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const fs::path out = in("out");
    EXPECT_EQ(slurp(out / "read_ids.tsv"), kReadIdsInOrderOfAppearance);
    EXPECT_EQ(slurp(out / "truth.tsv.clusters"), "0 1 2 3\n4 5 6\n7 8 9\n");
    EXPECT_EQ(slurp(out / "truth_rev.tsv.clusters"), "9 8 7\n4 5 6\n0 1 2 3\n");
    // read_03's name is cut at its first space; the CD-HIT order of members is kept
    EXPECT_EQ(slurp(out / "run.clstr.clusters"), "0 1 2\n4 3 5 6\n7 8 9\n");
    // every N record is a cluster of its own; C records add nothing
    EXPECT_EQ(slurp(out / "run.uc.clusters"), "0 1 2 3\n4 5\n6\n7 8\n9\n");
    EXPECT_EQ(slurp(out / "clu.tsv.clusters"), "0 1\n2 3 4\n5 6 7 8\n");
}

TEST_F(ConvertCli, ConvertedFilesScoreAsComputedByHand) {
    const ProgramRun run =
        convert({"-o", in(""), "truth:" + fixture("truth.tsv"),
                 "truth-rev:" + fixture("truth_rev.tsv"), "cdhit:" + fixture("run.clstr"),
                 "uc:" + fixture("run.uc"), "mmseqs:" + fixture("clu.tsv")});
    ASSERT_EQ(run.status, 0) << run.err;
    // Sensitivity: best overlaps of the truth's clusters / (evaluated tokens + truth reads the
    // evaluated file lacks); precision: best overlaps of the evaluated clusters / its tokens.
    const std::pair<std::string, std::string> cases[] = {
        {"truth_rev.tsv", "Sensitivity 1\nPrecision 1\nF-measure 1\n"},
        // 3+3+3 of 10 both ways
        {"run.clstr", "Sensitivity 0.9\nPrecision 0.9\nF-measure 0.9\n"},
        // truth: 4+2+2 of 10; clusters: 4+2+1+2+1 of 10; F = 2(0.8)(1)/1.8
        {"run.uc", "Sensitivity 0.8\nPrecision 1\nF-measure 0.888889\n"},
        // read_10 is missing: 2+2+2 of 9+1; clusters: 2+2+2 of 9; F = 2(0.6)(2/3)/(0.6+2/3)
        {"clu.tsv", "Sensitivity 0.6\nPrecision 0.666667\nF-measure 0.631579\n"},
    };
    for (const auto& [name, report] : cases) {
        SCOPED_TRACE(name);
        const ProgramRun score =
            runProgram({kScore, in("truth.tsv.clusters"), in(name + ".clusters")});
        EXPECT_EQ(score.status, 0) << score.err;
        EXPECT_EQ(score.out, report);
    }
}

TEST_F(ConvertCli, AReadsFileMakesSeparateCallsAgree) {
    const std::string reads = gzipped(fixture("reads.fq"), "reads.fq.gz");
    const std::string clu = gzipped(fixture("clu.tsv"), "clu.tsv.gz");
    for (const auto& [dir, input] :
         {std::pair<std::string, std::string>{"a", "truth:" + fixture("truth.tsv")},
          {"b", "mmseqs:" + clu}}) {
        const ProgramRun run = convert({"--reads", reads, "--out-dir=" + in(dir), input});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
    }
    // identifiers are positions in the FASTQ file, which lists the reads from read_10 down
    const std::string readIds =
        "0\tread_10\n1\tread_09\n2\tread_08\n3\tread_07\n4\tread_06\n5\tread_05\n6\tread_04\n"
        "7\tread_03\n8\tread_02\n9\tread_01\n";
    EXPECT_EQ(slurp(in("a/read_ids.tsv")), readIds);
    EXPECT_EQ(slurp(in("b/read_ids.tsv")), readIds);
    EXPECT_EQ(slurp(in("a/truth.tsv.clusters")), "9 8 7 6\n5 4 3\n2 1 0\n");
    EXPECT_EQ(slurp(in("b/clu.tsv.clusters")), "9 8\n7 6 5\n4 3 2 1\n");
    const ProgramRun score =
        runProgram({kScore, in("a/truth.tsv.clusters"), in("b/clu.tsv.clusters")});
    EXPECT_EQ(score.out, "Sensitivity 0.6\nPrecision 0.666667\nF-measure 0.631579\n");
}

TEST_F(ConvertCli, ReadsMultiMemberGzipFromAPipe) {
    const std::string truth = slurp(fixture("truth.tsv"));
    const std::size_t half = truth.find("read_06");
    writeFile(in("first.tsv"), truth.substr(0, half));
    writeFile(in("second.tsv"), truth.substr(half));
    const std::string piped =
        slurp(gzipped(in("first.tsv"), "first.gz")) + slurp(gzipped(in("second.tsv"), "second.gz"));
    const ProgramRun run = runProgram({kConvert, "-o", in("out"), "truth:/dev/stdin"}, piped);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(slurp(in("out/stdin.clusters")), "0 1 2 3\n4 5 6\n7 8 9\n");
    EXPECT_EQ(slurp(in("out/read_ids.tsv")), kReadIdsInOrderOfAppearance);
}

TEST_F(ConvertCli, CdhitNamesCutShortGiveAWarningOrAnError) {
    const ProgramRun warned = convert({"-o", in("out"), "cdhit:" + fixture("cut_names.clstr")});
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.err, "clusterscore-convert: warning: " + fixture("cut_names.clstr") +
                              ": 3 of 3 read names are exactly 19 characters long and none is "
                              "longer: CD-HIT may have cut them short; rerun CD-HIT with -d 0 "
                              "to keep whole names, or check them against read_ids.tsv\n");
    EXPECT_EQ(slurp(in("out/cut_names.clstr.clusters")), "0 1\n2\n");

    writeFile(in("reads.fa"), ">m54006_180402_012345/ccs\nACGT\n>m54006_180402_012350/ccs\nA\n");
    const ProgramRun failed =
        convert({"-o", in("out2"), "-r", in("reads.fa"), "cdhit:" + fixture("cut_names.clstr")});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "clusterscore-convert: " + fixture("cut_names.clstr") +
                              ":2: read \"m54006_180402_01234\" is not in the reads file " +
                              in("reads.fa") +
                              "; CD-HIT cuts names at 19 characters unless run with -d 0: rerun "
                              "it with -d 0\n");
    EXPECT_FALSE(fs::exists(in("out2"))) << "nothing is written after an error";
}

TEST_F(ConvertCli, UsageAndInputErrors) {
    writeFile(in("x.tsv"), "r1\tA\n");
    writeFile(in("x.tsv.clusters"), "r2\tA\n");
    fs::create_directories(in("sub"));
    writeFile(in("sub/x.tsv"), "r3\tA\n");
    writeFile(in("control.tsv"), "r1\tA\n\x1b]0;title\x07\tB\tC\n");
    writeFile(in("truncated.gz"), slurp(gzipped(fixture("truth.tsv"), "t.gz")).substr(0, 40));
    const std::string tryHelp = "Try 'clusterscore-convert --help' for more information.\n";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{}, 2, "clusterscore-convert: no input given\n" + tryHelp},
        {{fixture("truth.tsv")},
         2,
         "clusterscore-convert: input \"" + fixture("truth.tsv") +
             "\" has no format: write FORMAT:FILE, e.g. cdhit:run.clstr\n" + tryHelp},
        {{"clstr:a"},
         2,
         "clusterscore-convert: unknown format \"clstr\" (expected cdhit, uc, mmseqs, truth or "
         "truth-rev)\n" +
             tryHelp},
        {{"--out", "d", "truth:a"},
         2,
         "clusterscore-convert: unknown option \"--out\"\n" + tryHelp},
        {{"truth:a", "--reads"}, 2, "clusterscore-convert: --reads needs a value\n" + tryHelp},
        {{"-o", in(""), "truth:" + in("x.tsv"), "truth:" + in("x.tsv.clusters")},
         2,
         "clusterscore-convert: output \"" + in("x.tsv.clusters") +
             "\" would overwrite the input \"" + in("x.tsv.clusters") +
             "\": choose another --out-dir\n" + tryHelp},
        {{"-o", in("o"), "truth:" + in("x.tsv"), "mmseqs:" + in("sub/x.tsv")},
         2,
         "clusterscore-convert: two outputs would be named \"" + in("o/x.tsv.clusters") +
             "\": give inputs with different base names\n" + tryHelp},
        {{"-o", in("o"), "truth:" + in("missing.tsv")},
         1,
         "clusterscore-convert: " + in("missing.tsv") + ": No such file or directory\n"},
        // Bytes of a name that could drive the terminal are escaped, as the scorer does.
        {{"-o", in("o"), "truth:" + in("no\x1b[2Jsuch.tsv")},
         1,
         "clusterscore-convert: " + in("no\\x1b[2Jsuch.tsv") + ": No such file or directory\n"},
        {{"-o", in("o\x9b"), "truth:" + in("x.tsv"), "--bad\x07"},
         2,
         "clusterscore-convert: unknown option \"--bad\\x07\"\n" + tryHelp},
        {{"-o", in("o"), "truth:" + in("sub")},
         1,
         "clusterscore-convert: " + in("sub") + ": Is a directory\n"},
        {{"-o", in("o"), "truth:" + fixture("truth.tsv"), "truth:" + fixture("bad_truth.tsv")},
         1,
         "clusterscore-convert: " + fixture("bad_truth.tsv") +
             ":3: expected 2 tab-separated columns, found 1 in \"read_03\"\n"},
        {{"-o", in("o"), "truth:" + in("control.tsv")},
         1,
         "clusterscore-convert: " + in("control.tsv") +
             ":2: expected 2 tab-separated columns, found 3 in \"\\x1b]0;title\\x07\\tB\\tC\"\n"},
        {{"-o", in("o"), "truth:" + in("truncated.gz")},
         1,
         "clusterscore-convert: " + in("truncated.gz") + ": corrupt or truncated gzip data\n"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments)
            shown += argument + " ";
        SCOPED_TRACE(shown);
        const ProgramRun run = convert(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(fs::exists(in("o"))) << "nothing is written after an error";
}

TEST_F(ConvertCli, HelpAndVersion) {
    const ProgramRun help = convert({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: clusterscore-convert [OPTIONS] FORMAT:FILE...\n"));
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(convert({"truth:a", "-h"}).out, help.out);
    const ProgramRun version = convert({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "clusterscore-convert " CLUSTERSCORE_VERSION "\n");
}

}  // namespace
}  // namespace clusterscore
