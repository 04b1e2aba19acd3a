// End-to-end: what the three programs share around their own work (io/program.hpp,
// output/stoppable_program.hpp), typed in a shell as a user would: the exit status of a usage
// error, a missing file, --help and --version (the project's version and commit), and the
// messages and statuses where a standard descriptor is closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.hpp"
#include "support/test_folder.hpp"
#include "support/version_line.hpp"

namespace clusterscore {
namespace {

using test_support::ProgramRun;
using test_support::runProgram;
using test_support::slurp;
using test_support::writeFile;

const std::string kPrograms = std::filesystem::path(CLUSTERSCORE_BINARY).parent_path().string();

struct Case {
    std::string command;  // typed in the test's folder, the programs first on PATH
    int status;
    // The start of a line of standard error; empty: standard error stays empty.
    std::string errLine;
    std::string outStart;  // the start of standard output; empty: it stays empty
};

class Programs : public test_support::TestFolder {
  protected:
    void SetUp() override {
        TestFolder::SetUp();
        writeFile(in("ref.txt"), "1 2 3\n4 5\n");
        writeFile(in("run.txt"), "1 2\n3 4 5\n");
        writeFile(in("truth.tsv"), "r1\tA\nr2\tA\nr3\tB\n");
    }

    ProgramRun typed(const std::string& command) const {
        return runProgram({"/bin/bash", "-c", "export PATH=\"$1:$PATH\" && cd \"$0\" && " + command,
                           dir_.string(), kPrograms});
    }

    void expectCases(const std::vector<Case>& cases) const {
        for (const Case& expected : cases) {
            SCOPED_TRACE(expected.command);
            const ProgramRun run = typed(expected.command);
            EXPECT_EQ(run.status, expected.status) << run.err;
            if (expected.errLine.empty()) {
                EXPECT_EQ(run.err, "");
            } else {
                EXPECT_TRUE(hasLineStarting(run.err, expected.errLine)) << run.err;
            }
            if (expected.outStart.empty()) {
                EXPECT_EQ(run.out, "");
            } else {
                EXPECT_EQ(run.out.rfind(expected.outStart, 0), 0u) << run.out;
            }
        }
    }

    static bool hasLineStarting(const std::string& text, const std::string& start) {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(start, 0) == 0) return true;
        }
        return false;
    }
};

const std::string kVersion = CLUSTERSCORE_VERSION;

TEST_F(Programs, UsageErrorsMissingFilesHelpAndVersion) {
    expectCases({
        {"clusterscore -x ref.txt run.txt", 2, "clusterscore: unknown option \"-x\"", ""},
        {"clusterscore ref.txt", 2, "usage: clusterscore REFERENCE CLUSTERS", ""},
        {"clusterscore-convert -x truth:truth.tsv", 2, "clusterscore-convert: unknown option", ""},
        {"clusterscore-convert -x truth:truth.tsv", 2,
         "Try 'clusterscore-convert --help' for more information.", ""},
        {"clusterscore-report ref.txt", 2, "clusterscore-report: no run given", ""},
        {"clusterscore-report -x ref.txt run.txt", 2,
         "Try 'clusterscore-report --help' for more information.", ""},

        {"clusterscore ref.txt missing.txt", 1,
         "clusterscore: missing.txt: No such file or directory", ""},
        {"clusterscore-convert -o out truth:missing.tsv", 1,
         "clusterscore-convert: missing.tsv: No such file or directory", ""},
        {"clusterscore-report missing.txt run.txt", 1,
         "clusterscore-report: missing.txt: No such file or directory", ""},
        // The report's pipeline options keep the statuses, and -q the error's line.
        {"clusterscore-report --multiqc scores.tsv ref.txt run.txt", 2,
         "clusterscore-report: --multiqc \"scores.tsv\"", ""},
        {"clusterscore-report -o ref.txt ref.txt run.txt", 2,
         "clusterscore-report: --output \"ref.txt\" would replace the input", ""},
        {"clusterscore-report -q ref.txt --runs-from missing.txt", 1,
         "clusterscore-report: missing.txt: No such file or directory", ""},
        {"clusterscore-report -q -o out.tsv --multiqc out_mqc.tsv ref.txt missing.txt", 1,
         "clusterscore-report: missing.txt: No such file or directory", ""},
        {"clusterscore-report -q -o out.tsv --multiqc out_mqc.json ref.txt run.txt", 0, "", ""},

        {"clusterscore --help", 0, "", "usage: clusterscore REFERENCE CLUSTERS\n"},
        {"clusterscore-convert -h", 0, "", "Usage: clusterscore-convert [OPTIONS]"},
        {"clusterscore-report --help", 0, "", "Usage: clusterscore-report [OPTIONS]"},
        {"clusterscore --version", 0, "", "clusterscore " + kVersion},
        {"clusterscore-convert --version", 0, "", "clusterscore-convert " + kVersion},
        {"clusterscore-report --version", 0, "", "clusterscore-report " + kVersion},
    });
}

// --version of each program is the project's version from CMake and the commit of the source
// tree where it is a git checkout, the same line for the three.
TEST_F(Programs, VersionCarriesTheProjectVersionAndCommit) {
    std::string first;
    for (const std::string program :
         {"clusterscore", "clusterscore-convert", "clusterscore-report"}) {
        SCOPED_TRACE(program);
        const ProgramRun run = typed(program + " --version");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(
            test_support::isVersionLine(run.out, program, kVersion, CLUSTERSCORE_SOURCE_DIR));
        const std::string rest = run.out.substr(std::min(run.out.size(), program.size()));
        if (first.empty()) first = rest;
        EXPECT_EQ(rest, first);
    }
}

// A closed standard descriptor is held shut: no file that the call opens takes its number, so
// that a report meant for a closed standard output fails instead of being written elsewhere,
// and "-" on a closed standard input never reads a file that took descriptor 0.
TEST_F(Programs, ClosedStandardDescriptors) {
    expectCases({
        {"clusterscore ref.txt run.txt >&-", 1,
         "clusterscore: cannot write the report: Bad file descriptor", ""},
        {"clusterscore-report ref.txt run.txt >&-", 1,
         "clusterscore-report: cannot write the report: Bad file descriptor", ""},
        // The converter writes nothing on standard output.
        {"clusterscore-convert -o out truth:truth.tsv >&-", 0,
         "clusterscore-convert: truth.tsv: 3 reads in 2 clusters", ""},
        // The help that cannot be printed fails the call, with nothing to say it on.
        {"clusterscore --help >&-", 1, "", ""},
        {"clusterscore-convert --version >&-", 1, "", ""},
        {"clusterscore-report --help >&-", 1, "", ""},

        {"clusterscore ref.txt - <&-", 1, "clusterscore: standard input: Bad file descriptor", ""},
        {"clusterscore-report ref.txt - <&-", 1,
         "clusterscore-report: standard input: Bad file descriptor", ""},
        {"clusterscore-report ref.txt --runs-from - <&-", 1,
         "clusterscore-report: standard input: Bad file descriptor", ""},
        // With -o FILE the report needs no standard output.
        {"clusterscore-report -o out.tsv ref.txt run.txt >&-", 0,
         "clusterscore-report: ref.txt: 5 reads in 2 clusters (the reference)", ""},
        {"clusterscore-convert -o out truth:truth.tsv truth:- <&-", 1,
         "clusterscore-convert: standard input: Bad file descriptor", ""},

        {"clusterscore ref.txt run.txt 2>&-", 0, "", "Sensitivity 0.8\n"},
    });
}

// With standard error closed, the messages are lost, never written into an output that took its
// descriptor (the converter's first output file would, with standard output closed as well).
TEST_F(Programs, MessagesToAClosedStandardErrorLandInNoOutput) {
    const ProgramRun convert = typed("clusterscore-convert -o out truth:truth.tsv >&- 2>&-");
    ASSERT_EQ(convert.status, 0);
    EXPECT_EQ(slurp(in("out/read_ids.tsv")), "0\tr1\n1\tr2\n2\tr3\n");
    EXPECT_EQ(slurp(in("out/truth.tsv.clusters")), "0 1\n2\n");
    const ProgramRun report =
        typed("clusterscore-report ref.txt run.txt --per-cluster table.tsv <&- 2>&-");
    ASSERT_EQ(report.status, 0);
    const std::string table = slurp(in("table.tsv"));
    EXPECT_NE(table, "");
    EXPECT_EQ(table.find("clusterscore"), std::string::npos) << table;
    EXPECT_EQ(report.out.rfind("run\t", 0), 0u) << report.out;
}

}  // namespace
}  // namespace clusterscore
