// End-to-end: the built tool on fixture files, checked for its exact output and exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/run_binary.hpp"

namespace clusterscore {
namespace {

using test_support::ProgramRun;
using test_support::runProgram;

// The tool this build made, or the one that the environment's CLUSTERSCORE_BINARY names: another
// build of it, such as a cross-built one that a script runs under an emulator.
const std::string kTool = [] {
    // The environment is read once, while the constants are initialised before the tests run. An
    // empty value counts as unset, and the null test has to come first because the second test
    // dereferences the pointer.
    const char* other = std::getenv("CLUSTERSCORE_BINARY");
    return std::string(other != nullptr && *other != '\0' ? other : CLUSTERSCORE_BINARY);
}();
// The build passes this folder in as a macro. One test below uses fixture paths after changing
// folder, so the path has to be absolute.
const std::string kFixtures = FIXTURE_DIR;

// Joins the name to the folder without checking that the file exists, so a misspelt fixture shows
// up as the tool's own "No such file or directory" message.
std::string fixture(const std::string& name) {
    return kFixtures + "/" + name;
}

// The three values are passed as text, not as numbers, so that the comparison also covers the
// number of digits, the rounding and the spelling of an undefined ratio ("-nan"), none of which a
// numeric comparison would pin down.
std::string report(const char* sensitivity, const char* precision, const char* fMeasure) {
    return std::string("Sensitivity ") + sensitivity + "\nPrecision " + precision + "\nF-measure " +
           fMeasure + "\n";
}

TEST(CommandLine, PrintsTheExactReport) {
    // The F-measure is consistent with 2SP / (S + P). With 0 and 0 that is 0 / 0, hence "-nan" for
    // the disjoint files, and an undefined precision carries over into it. For 1 and 8/9 the exact
    // value is 16/17 = 0.94117647, which would round to 0.941176, yet 0.941177 is expected: the
    // last digit belongs to the checked output, so a change in the precision of the arithmetic can
    // fail this case.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"reference.txt", "clusters.txt"}, report("0.8", "0.8", "0.8")},
        {{"reference.txt", "reference.txt"}, report("1", "1", "1")},
        {{"nine_reference.txt", "nine_clusters.txt"}, report("1", "0.888889", "0.941177")},
        {{"reference.txt", "disjoint.txt"}, report("0", "0", "-nan")},
        {{"repeated.txt", "repeated.txt"}, report("0.5", "0.5", "0.5")},
        {{"empty.txt", "empty.txt"}, report("-nan", "-nan", "-nan")},
        {{"reference.txt", "empty.txt"}, report("0", "-nan", "-nan")},
        {{"crlf.txt", "clusters.txt"}, report("0.8", "0.8", "0.8")},
    };
    for (const auto& [files, expected] : cases) {
        // The order matters: the reference goes first and the clustering second. The nine-read
        // pair, with sensitivity 1 and precision 0.888889, would show the two swapped.
        const ProgramRun run = runProgram({kTool, fixture(files[0]), fixture(files[1])});
        EXPECT_EQ(run.out, expected) << files[0] << " " << files[1];
        // Repeated identifiers, empty files and Windows line endings are accepted without a
        // warning, so an added message for one of them would fail here.
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
}

TEST(CommandLine, ReadsPipesAndProcessSubstitution) {
    // Standard input is named by its path here, not by "-", so it goes through the ordinary
    // opening of a file. The second argument of runProgram is the text that the tool finds there.
    const ProgramRun fromStdin =
        runProgram({kTool, "/dev/stdin", fixture("clusters.txt")}, "1 2 3\n4 5\n");
    EXPECT_EQ(fromStdin.out, report("0.8", "0.8", "0.8"));
    EXPECT_EQ(fromStdin.status, 0);

    // Process substitution needs bash, not a plain sh. After -c and the script, the next argument
    // becomes $0 (the tool) and the one after it $1 (the clusters), which keeps both paths out of
    // the script's text and its quoting.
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
    // The reference is two gzip members joined, so a reader that stopped after the first would
    // lose the cluster "4 5". The tool runs three times: on the files, with the reference through
    // a pipe, and on a run cut to its first 20 bytes. The last call sits in a group that echoes
    // its status, since it is meant to fail, and the semicolon before rm lets the temporary files
    // go whatever happened. The shell's own status is therefore that of rm, and is not checked.
    const ProgramRun run = runProgram({"/bin/bash", "-c", script, kTool, fixture("clusters.txt")});
    const std::string expected = report("0.8", "0.8", "0.8");
    // Two full reports and then the echoed status: the call on the cut file adds no partial report
    // before it fails.
    EXPECT_EQ(run.out, expected + expected + "status 1\n");
    // Searched for, not compared whole, because the message starts with a path that mktemp makes
    // up on each run.
    EXPECT_NE(run.err.find(": corrupt or truncated gzip data\n"), std::string::npos) << run.err;
}

TEST(CommandLine, UsageHelpAndVersion) {
    // No file at all and one file alone are the same mistake: the usage line goes to standard
    // error and the status is 2, which sets it apart from the 1 of an input that cannot be read.
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{kTool}, {kTool, fixture("reference.txt")}}) {
        const ProgramRun run = runProgram(argv);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "usage: clusterscore REFERENCE CLUSTERS\n");
        EXPECT_EQ(run.status, 2);
    }
    for (const char* option : {"-h", "--help"}) {
        const ProgramRun help = runProgram({kTool, option});
        // Asked for, the usage line goes to standard output with status 0. Its start and one word
        // of the explanation are checked, so the rest of the help can be reworded freely.
        EXPECT_EQ(help.out.rfind("usage: clusterscore REFERENCE CLUSTERS\n", 0), 0u);
        EXPECT_NE(help.out.find("Sensitivity"), std::string::npos);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.status, 0);
    }
    const ProgramRun version = runProgram({kTool, "--version"});
    // A prefix check: rfind with position 0 can match at the very start and nowhere else. The
    // number that follows is left to the tests of the programs' versions.
    EXPECT_EQ(version.out.rfind("clusterscore ", 0), 0u);
    EXPECT_EQ(version.status, 0);
}

// Anything that starts with "-" is an option until "--", "-" alone aside (standard input): an
// unknown one is a usage error wherever it stands, never a file to score.
TEST(CommandLine, RejectsUnknownOptionsUntilDoubleDash) {
    const std::string usage = "usage: clusterscore REFERENCE CLUSTERS\n";
    // The caller passes the option already quoted and escaped, as the tool should print it. The
    // usage line follows the explanation, so both are compared in one string.
    const auto unknown = [&usage](const std::string& quoted) {
        return "clusterscore: unknown option " + quoted +
               " (a file whose name starts with \"-\" goes after \"--\": clusterscore -- "
               "REFERENCE CLUSTERS)\n" +
               usage;
    };
    const std::string ref = fixture("reference.txt");
    const std::string run = fixture("clusters.txt");
    // Options are matched whole: "--help=all" is not taken as --help, nor "-hv" as -h followed by
    // another letter. The name with an escape byte and a quote must come back as \x1b and \", so
    // that a file name cannot send control sequences to the terminal. In the "--" cases the
    // complaint is about the number of files or a doubled "-", no longer about an unknown option.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-x", ref, run}, unknown("\"-x\"")},
        {{ref, run, "-x"}, unknown("\"-x\"")},
        {{ref, "--verbose", run}, unknown("\"--verbose\"")},
        {{"-x"}, unknown("\"-x\"")},
        {{"--help=all", ref, run}, unknown("\"--help=all\"")},
        {{"-hv", ref, run}, unknown("\"-hv\"")},
        {{"---", ref, run}, unknown("\"---\"")},
        {{"-\x1b[2J\"", ref, run}, unknown("\"-\\x1b[2J\\\"\"")},
        // The first option decides.
        {{"-x", "--help"}, unknown("\"-x\"")},
        // After "--" every argument is a file, and two are still needed.
        {{"--", ref}, usage},
        {{"--", "-x"}, usage},
        {{"--"}, usage},
        {{"--", "-", "-"},
         "clusterscore: only one of the two files can be standard input "
         "(\"-\")\n" +
             usage},
    };
    for (const auto& [arguments, err] : cases) {
        // The cases hold just the arguments, so the tool's path goes in front of them.
        std::vector<std::string> argv = {kTool};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const ProgramRun run = runProgram(argv);
        EXPECT_EQ(run.out, "") << arguments[0];
        EXPECT_EQ(run.err, err) << arguments[0];
        EXPECT_EQ(run.status, 2) << arguments[0];
    }
}

TEST(CommandLine, DoubleDashEndsTheOptions) {
    const std::string ref = fixture("reference.txt");
    const std::string run = fixture("clusters.txt");
    const std::string expected = report("0.8", "0.8", "0.8");
    // Files named like options, in a fresh folder, each call run from it.
    const std::string script =
        "d=$(mktemp -d) && cp \"$1\" \"$d/-odd-name.txt\" && cp \"$1\" \"$d/--\" && "
        "cp \"$1\" \"$d/-h\" && cd \"$d\" && "
        "\"$0\" -- -odd-name.txt \"$2\" && \"$0\" \"$2\" -- -odd-name.txt && "
        "\"$0\" -- -h -- && \"$0\" -- - -odd-name.txt < \"$2\"; s=$?; rm -rf \"$d\"; exit $s";
    // The script copies the reference under three odd names and makes four calls: reference
    // against run, run against reference, the copies "-h" and "--" against each other, and the run
    // on standard input against the reference. In the third call the second "--" is a file name.
    // The calls are chained with &&, so the first failure ends them; its status is kept in s while
    // the folder is removed. They run from the new folder, so the tool and the run need paths that
    // hold from there.
    const ProgramRun scored = runProgram({"/bin/bash", "-c", script, kTool, ref, run});
    // One report per call, in order. The third compares two copies of one file, hence 1
    // throughout.
    EXPECT_EQ(scored.out, expected + report("0.8", "0.8", "0.8") + report("1", "1", "1") +
                              report("0.8", "0.8", "0.8"));
    EXPECT_EQ(scored.err, "");
    EXPECT_EQ(scored.status, 0);

    // "--" between the files, and files after "--" that are ignored as any extra file is.
    const ProgramRun between = runProgram({kTool, ref, "--", run, "-x", "--"});
    EXPECT_EQ(between.out, expected);
    // The first "--" is consumed as the separator and not counted; "-x" and the second "--" come
    // after the two files, which makes the 2 of the message.
    EXPECT_EQ(between.err,
              "clusterscore: warning: ignoring 2 arguments after the two files (\"-x\", \"--\"): "
              "each call scores one clustering against the reference\n");
    EXPECT_EQ(between.status, 0);

    // An option before "--" still counts; after it "-h" is a file like any other.
    const ProgramRun help = runProgram({kTool, ref, run, "--help"});
    EXPECT_EQ(help.out.rfind("usage: clusterscore REFERENCE CLUSTERS\n", 0), 0u);
    EXPECT_EQ(help.status, 0);
    // "-h" is looked up in the folder that the test runs from, so no file of that name may exist
    // there.
    const ProgramRun missing = runProgram({kTool, "--", "-h", run});
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "clusterscore: -h: No such file or directory\n");
    EXPECT_EQ(missing.status, 1);
}

TEST(CommandLine, ReportsBadInputOnStandardErrorOnly) {
    const std::string missing = kFixtures + "/no-such-file.txt";
    // The line numbers count from 1. Bytes that cannot be printed are shown as \x escapes, and
    // 99999999999 lies beyond the 32-bit signed limit of 2147483647.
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
        // Nothing reaches standard output on a failure, so a script that reads the report never
        // takes part of one for a result.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "clusterscore: " + message + "\n");
        EXPECT_EQ(run.status, 1);
    }
}

// Input that the conversion rules accept but that seldom means what it says: scored as the rules
// say, with standard output unchanged, and said once on standard error.
TEST(CommandLine, WarnsAboutWhatItIgnores) {
    // One warning covers a whole file: it quotes the first such identifier with its line and gives
    // the total, here 2, instead of repeating itself for the others.
    const std::string ignoredBytes = fixture("trailing_bytes.txt") +
                                     ":1: read identifier \"3abc\" was read as 3, the bytes after "
                                     "its digits ignored (2 identifiers of this file have bytes "
                                     "after their digits)";
    // The quoted token is "1\tA", tab included: a tab does not separate identifiers, so a table
    // row is read as one identifier with bytes after its digits. The tabs are also what brings on
    // the advice to convert.
    const std::string table = fixture("table.tsv") +
                              ":1: read identifier \"1\\tA\" was read as 1, the bytes after its "
                              "digits ignored (5 identifiers of this file have bytes after their "
                              "digits); the file looks like a table (it holds tabs): "
                              "clusterscore-convert turns tables and clustering tools' outputs "
                              "into cluster files (a truth table of READ<TAB>LABEL as truth:FILE)";
    const std::string mmseqs = fixture("mmseqs_numbers.tsv") +
                               ":1: read identifier \"1\\t1\" was read as 1, the bytes after its "
                               "digits ignored (5 identifiers of this file have bytes after their "
                               "digits); the file looks like an MMseqs2 cluster TSV "
                               "(representative TAB member): convert it with "
                               "clusterscore-convert, as mmseqs:FILE after the truth table in the "
                               "same call";
    // The warnings are kept without the "clusterscore: warning: " prefix, in the order in which
    // they should appear.
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
        std::vector<std::string> warnings;
    };
    // A file given as both reference and clusters is warned about twice, once per reading. For the
    // table, 2 * 0.4 * 1 / 1.4 gives the 0.571429. Four extra arguments are shown as three names
    // and "...", while two are listed in full. The name with the escape byte is written as two
    // literals because a C++ hex escape takes all the hex digits that follow, and would swallow
    // the 3.
    const Case cases[] = {
        {{fixture("reference.txt"), fixture("trailing_bytes.txt")},
         report("1", "1", "1"),
         {ignoredBytes}},
        {{fixture("trailing_bytes.txt"), fixture("trailing_bytes.txt")},
         report("1", "1", "1"),
         {ignoredBytes, ignoredBytes}},
        {{fixture("reference.txt"), fixture("table.tsv")}, report("0.4", "1", "0.571429"), {table}},
        {{fixture("reference.txt"), fixture("mmseqs_numbers.tsv")},
         report("0.285714", "0.6", "0.387097"),
         {mmseqs}},
        {{fixture("reference.txt"), fixture("clusters.txt"), "run2.txt",
          "run\x1b"
          "3.txt"},
         report("0.8", "0.8", "0.8"),
         {"ignoring 2 arguments after the two files (\"run2.txt\", \"run\\x1b3.txt\"): each call "
          "scores one clustering against the reference"}},
        {{fixture("reference.txt"), fixture("clusters.txt"), "a", "b", "c", "d"},
         report("0.8", "0.8", "0.8"),
         {"ignoring 4 arguments after the two files (\"a\", \"b\", \"c\", ...): each call scores "
          "one clustering against the reference"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        std::vector<std::string> argv = {kTool};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun run = runProgram(argv);
        // Standard error is compared as a whole, so a warning that is missing, added or out of
        // order fails the case.
        std::string err;
        for (const std::string& warning : c.warnings)
            err += "clusterscore: warning: " + warning + "\n";
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, err);
        // Warnings leave the status at 0: the score is still valid under the conversion rules.
        EXPECT_EQ(run.status, 0);
    }
}

// A bad token says what its likely cause is when the token shows one.
TEST(CommandLine, HintsAtTheCauseOfABadToken) {
    const std::string noDigits = ": it has no decimal digits; ";
    // The hints depend on how tokens are cut. A space ends one, so ">Cluster" stands alone, while
    // tabs stay inside, so a whole VSEARCH row is quoted. A carriage return after digits passes
    // quietly, as the CRLF case above shows, but after a space or on a blank line it becomes a
    // token of its own without digits. The byte-order mark sticks to the first identifier and
    // hides its digit.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"table_with_header.tsv",
         ":1: invalid read identifier \"read\\tcluster\"" + noDigits +
             "the file looks like a table (it holds tabs): clusterscore-convert turns tables and "
             "clustering tools' outputs into cluster files (a truth table of READ<TAB>LABEL as "
             "truth:FILE)"},
        {"cdhit.clstr", ":1: invalid read identifier \">Cluster\"" + noDigits +
                            "the file looks like CD-HIT output (a .clstr file): convert it with "
                            "clusterscore-convert, as cdhit:FILE after the truth table in the same "
                            "call"},
        {"vsearch.uc",
         ":1: invalid read identifier \"S\\t0\\t310\\t*\\t*\\t*\\t*\\t*\\tread_1\\t*\"" + noDigits +
             "the file looks like VSEARCH --uc output: convert it with clusterscore-convert, as "
             "uc:FILE after the truth table in the same call"},
        {"mmseqs.tsv", ":1: invalid read identifier \"read_1\\tread_1\"" + noDigits +
                           "the file looks like an MMseqs2 cluster TSV (representative TAB "
                           "member): convert it with clusterscore-convert, as mmseqs:FILE after "
                           "the truth table in the same call"},
        {"trailing_space_crlf.txt",
         ":1: invalid read identifier \"\\r\"" + noDigits +
             "the line ends in a space and a Windows line ending (a carriage return after the "
             "space): convert the line endings with dos2unix"},
        {"windows_blank_line.txt",
         ":2: invalid read identifier \"\\r\"" + noDigits +
             "this is a blank line with a Windows line ending (a carriage return alone): remove "
             "blank lines, or convert the line endings with dos2unix"},
        {"byte_order_mark.txt",
         ":1: invalid read identifier \"\\xef\\xbb\\xbf1\"" + noDigits +
             "the file starts with a UTF-8 byte-order mark, which a cluster file must not hold: "
             "save it without one"},
    };
    for (const auto& [name, message] : cases) {
        // The reference is a good file, so the error can come from the second one alone.
        const ProgramRun run = runProgram({kTool, fixture("reference.txt"), fixture(name)});
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "clusterscore: " + fixture(name) + message + "\n");
        EXPECT_EQ(run.status, 1);
    }
}

TEST(CommandLine, ReadsOneOfTheFilesFromStandardInput) {
    const ProgramRun second = runProgram({kTool, fixture("reference.txt"), "-"}, "1 2\n3 4 5\n");
    EXPECT_EQ(second.out, report("0.8", "0.8", "0.8"));
    EXPECT_EQ(second.status, 0);
    // The message says "standard input" where a path would stand, still with the line number. The
    // 1 is accepted and the x after it is rejected.
    const ProgramRun bad = runProgram({kTool, "-", fixture("clusters.txt")}, "1 x\n");
    EXPECT_EQ(bad.err,
              "clusterscore: standard input:1: invalid read identifier \"x\": it has no decimal "
              "digits\n");
    EXPECT_EQ(bad.status, 1);
    // One stream cannot supply two files, so this is a usage error with status 2, not a failure to
    // read.
    const ProgramRun both = runProgram({kTool, "-", "-"}, "1\n");
    EXPECT_EQ(both.out, "");
    EXPECT_EQ(both.err,
              "clusterscore: only one of the two files can be standard input (\"-\")\n"
              "usage: clusterscore REFERENCE CLUSTERS\n");
    EXPECT_EQ(both.status, 2);
}

TEST(CommandLine, FailsWhenTheReportCannotBeWritten) {
    // The third argument is where standard output goes. On Linux, /dev/full refuses writes with
    // "No space left on device". A report this short may sit in a buffer until it is flushed, so
    // the tool has to check the flush as well as the write to return 1 here.
    const ProgramRun run =
        runProgram({kTool, fixture("reference.txt"), fixture("clusters.txt")}, "", "/dev/full");
    EXPECT_EQ(run.err, "clusterscore: cannot write the report: No space left on device\n");
    EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace clusterscore
