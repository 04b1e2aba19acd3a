// End-to-end: the built tool on fixture files, checked for its exact output and exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_binary.hpp"

namespace clusterscore {
namespace {

using test_support::ProgramRun;
using test_support::runProgram;

const std::string kTool = CLUSTERSCORE_BINARY;
const std::string kFixtures = FIXTURE_DIR;

std::string fixture(const std::string& name) {
    return kFixtures + "/" + name;
}

std::string report(const char* sensitivity, const char* precision, const char* fMeasure) {
    return std::string("Sensitivity ") + sensitivity + "\nPrecision " + precision + "\nF-measure " +
           fMeasure + "\n";
}

TEST(CommandLine, PrintsTheExactReport) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"reference.txt", "clusters.txt"}, report("0.8", "0.8", "0.8")},
        {{"reference.txt", "reference.txt"}, report("1", "1", "1")},
        {{"nine_reference.txt", "nine_clusters.txt"}, report("1", "0.888889", "0.941177")},
        {{"reference.txt", "disjoint.txt"}, report("0", "0", "-nan")},
        {{"repeated.txt", "repeated.txt"}, report("0.5", "0.5", "0.5")},
        {{"empty.txt", "empty.txt"}, report("-nan", "-nan", "-nan")},
        {{"reference.txt", "empty.txt"}, report("0", "-nan", "-nan")},
        {{"crlf.txt", "clusters.txt"}, report("0.8", "0.8", "0.8")},
        // Arguments after the two paths are ignored.
        {{"reference.txt", "clusters.txt", "ignored", "--help"}, report("0.8", "0.8", "0.8")},
    };
    for (const auto& [files, expected] : cases) {
        std::vector<std::string> argv = {kTool};
        for (const std::string& file : files)
            argv.push_back(file == "ignored" || file == "--help" ? file : fixture(file));
        const ProgramRun run = runProgram(argv);
        EXPECT_EQ(run.out, expected) << files[0] << " " << files[1];
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
}

TEST(CommandLine, ReadsPipesAndProcessSubstitution) {
    const ProgramRun fromStdin =
        runProgram({kTool, "/dev/stdin", fixture("clusters.txt")}, "1 2 3\n4 5\n");
    EXPECT_EQ(fromStdin.out, report("0.8", "0.8", "0.8"));
    EXPECT_EQ(fromStdin.status, 0);

    const ProgramRun substituted =
        runProgram({"/bin/bash", "-c", "\"$0\" <(printf '1 2 3\\n4 5\\n') <(cat \"$1\")", kTool,
                    fixture("clusters.txt")});
    EXPECT_EQ(substituted.out, report("0.8", "0.8", "0.8"));
    EXPECT_EQ(substituted.err, "");
    EXPECT_EQ(substituted.status, 0);
}

TEST(CommandLine, ReadsGzipCompressedFiles) {
    // Compressed with the system's gzip, in two members for the reference, through pipes.
    const std::string script =
        "ref=$(mktemp) && run=$(mktemp) && cut=$(mktemp) && "
        "{ printf '1 2 3\\n' | gzip; printf '4 5\\n' | gzip; } > \"$ref\" && "
        "gzip -c \"$1\" > \"$run\" && head -c 20 \"$run\" > \"$cut\" && "
        "\"$0\" \"$ref\" \"$run\" && \"$0\" <(cat \"$ref\") \"$run\" && "
        "{ \"$0\" \"$ref\" \"$cut\"; echo \"status $?\"; }; rm -f \"$ref\" \"$run\" \"$cut\"";
    const ProgramRun run = runProgram({"/bin/bash", "-c", script, kTool, fixture("clusters.txt")});
    const std::string expected = report("0.8", "0.8", "0.8");
    EXPECT_EQ(run.out, expected + expected + "status 1\n");
    EXPECT_NE(run.err.find(": corrupt or truncated gzip data\n"), std::string::npos) << run.err;
}

TEST(CommandLine, UsageHelpAndVersion) {
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{kTool}, {kTool, fixture("reference.txt")}}) {
        const ProgramRun run = runProgram(argv);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "usage: clusterscore REFERENCE CLUSTERS\n");
        EXPECT_EQ(run.status, 2);
    }
    for (const char* option : {"-h", "--help"}) {
        const ProgramRun help = runProgram({kTool, option});
        EXPECT_EQ(help.out.rfind("usage: clusterscore REFERENCE CLUSTERS\n", 0), 0u);
        EXPECT_NE(help.out.find("Sensitivity"), std::string::npos);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.status, 0);
    }
    const ProgramRun version = runProgram({kTool, "--version"});
    EXPECT_EQ(version.out.rfind("clusterscore ", 0), 0u);
    EXPECT_EQ(version.status, 0);
}

TEST(CommandLine, ReportsBadInputOnStandardErrorOnly) {
    const std::string missing = kFixtures + "/no-such-file.txt";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{missing, fixture("clusters.txt")}, missing + ": No such file or directory"},
        // The second path is checked before the first file is read.
        {{fixture("bad_token.txt"), missing}, missing + ": No such file or directory"},
        {{fixture("reference.txt"), kFixtures}, kFixtures + ": Is a directory"},
        {{fixture("bad_token.txt"), fixture("clusters.txt")},
         fixture("bad_token.txt") +
             ":3: invalid read identifier \"\\xff\\x1b[2J\": it has no decimal digits"},
        {{fixture("reference.txt"), fixture("out_of_range.txt")},
         fixture("out_of_range.txt") +
             ":2: read identifier \"99999999999\" is out of range (identifiers lie between "
             "-2147483648 and 2147483647)"},
    };
    for (const auto& [files, message] : cases) {
        const ProgramRun run = runProgram({kTool, files[0], files[1]});
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "clusterscore: " + message + "\n");
        EXPECT_EQ(run.status, 1);
    }
}

TEST(CommandLine, FailsWhenTheReportCannotBeWritten) {
    const ProgramRun run =
        runProgram({kTool, fixture("reference.txt"), fixture("clusters.txt")}, "", "/dev/full");
    EXPECT_EQ(run.err, "clusterscore: cannot write the report: No space left on device\n");
    EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace clusterscore
