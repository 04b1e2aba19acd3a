// End-to-end: clusterscore-report's command line as a user types it in a shell, in the folder of
// its files: names that hold '=' or ':', unknown formats, short options with their values
// attached, options given twice, --columns, process substitutions and one file given twice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_binary.hpp"
#include "support/tab_fields.hpp"
#include "support/test_folder.hpp"

namespace clusterscore {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::runProgram;
using test_support::tabFields;
using test_support::writeFile;

// REPORT_BINARY is set by the build. typed() puts this path's folder on PATH, so the commands
// below can name the program as a user would.
const std::string kReport = REPORT_BINARY;
const std::string kTryHelp = "Try 'clusterscore-report --help' for more information.\n";

// Each test adds what files it needs to those of SetUp, types a command line through typed(), and
// checks exit status, standard output and standard error apart. Scores and rows go to standard
// output, while notes, warnings and errors go to standard error.
class ReportArguments : public test_support::TestFolder {
  protected:
    void SetUp() override {
        TestFolder::SetUp();
        // The reference is 6 reads in 2 clusters, and the run splits its first cluster into {1, 2}
        // and {3}, which makes 3 clusters. The messages expected below quote these counts, so a
        // change here must be made there too.
        writeFile(in("ref.txt"), "1 2 3\n4 5 6\n");
        writeFile(in("run.txt"), "1 2\n3\n4 5 6\n");
        // The two tables describe one clustering, {r1, r2} and {r3}, with their columns the other
        // way round: the truth table has the read first, the mmseqs table the cluster's
        // representative first and its member second.
        writeFile(in("truth.tsv"), "r1\tA\nr2\tA\nr3\tB\n");
        writeFile(in("clu.tsv"), "r1\tr1\nr1\tr2\nr3\tr3\n");
    }

    // Runs `command` in bash in the test's folder, with the built programs first on PATH.
    ProgramRun typed(const std::string& command) const {
        // After -c and its script, bash takes the next arguments as $0 and $1: here the test's
        // folder and the programs' folder. Passed this way and quoted in the script, a path with
        // spaces stays whole. It must be bash, as some commands use process substitution.
        return runProgram({"/bin/bash", "-c", "export PATH=\"$1:$PATH\" && cd \"$0\" && " + command,
                           dir_.string(), fs::path(kReport).parent_path().string()});
    }

    // The first field of each row of a tsv report: the runs' names.
    static std::vector<std::string> runNames(const std::string& report) {
        std::vector<std::string> names;
        // Skips the header line. For an empty report find gives npos, npos + 1 wraps to 0, and the
        // loop ends at once with no names. Each row is expected to end in a newline, since the
        // next one is taken to start just after it.
        std::size_t start = report.find('\n') + 1;
        while (start < report.size()) {
            const std::size_t end = report.find('\n', start);
            names.push_back(tabFields(report.substr(start, end - start)).at(0));
            start = end + 1;
        }
        return names;
    }
};

TEST_F(ReportArguments, AnExistingFileIsTakenWholeWhateverEqualsOrColonItHolds) {
    // Read as NAME=FILE, "k=15.clusters" would be the run "k" of the poorer 15.clusters.
    writeFile(in("k=15.clusters"), "1 2 3\n4 5 6\n");
    // Every cluster here mixes one read from each reference cluster, so it cannot score as
    // k=15.clusters does, which equals the reference. Splitting the argument at '=' would
    // therefore change the scores as well as the name.
    writeFile(in("15.clusters"), "1 4\n2 5\n3 6\n");
    writeFile(in("run:2.txt"), "1 2 3\n4 5 6\n");
    // No file is called best=k=15.clusters, so that argument is split, and at its first '=': the
    // run "best" of the file k=15.clusters.
    const ProgramRun run =
        typed("clusterscore-report ref.txt k=15.clusters run:2.txt best=k=15.clusters");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(runNames(run.out), (std::vector<std::string>{"k=15.clusters", "run:2.txt", "best"}));
    // The newline put before each row ties the match to the start of a line, so the name must be
    // the whole first field. Where a row ends in a tab, its last 1 cannot match the start of a
    // longer number.
    for (const char* row : {"k=15.clusters\t6\t2\t0\t0\t1\t1\t1\t", "run:2.txt\t6\t2\t0\t0\t1",
                            "best\t6\t2\t0\t0\t1\t1\t1\t"}) {
        EXPECT_NE(run.out.find(std::string("\n") + row), std::string::npos) << row << "\n"
                                                                            << run.out;
    }
    EXPECT_NE(run.err.find("clusterscore-report: k=15.clusters: 6 reads in 2 clusters;"),
              std::string::npos)
        << run.err;

    // Where no such file exists, NAME= and FORMAT: are read as ever.
    const ProgramRun named = typed("clusterscore-report ref.txt k=run.txt cdhit=clusters:run.txt");
    ASSERT_EQ(named.status, 0) << named.err;
    // The name is cut off before the format is looked for: in cdhit=clusters:run.txt a format's
    // name serves as the run's name, and the file is read as clusters.
    EXPECT_EQ(runNames(named.out), (std::vector<std::string>{"k", "cdhit"}));
}

TEST_F(ReportArguments, AnUnknownFormatIsRefusedWithTheNearestOne) {
    const std::string formats = "(expected clusters, cdhit, uc, mmseqs, truth or truth-rev)";
    struct Case {
        std::string command;
        int status;
        std::string err;
    };
    // SetUp writes no run.uc, run.clstr or reads.fa, so the first, second and fourth cases also
    // show that a bad format is reported ahead of a missing file. "fasta" gets no suggestion. The
    // last case is no usage error: the reference is read first, then opening the run fails, with
    // status 1 and no hint to try the help.
    const Case cases[] = {
        {"clusterscore-report ref.txt vsearch:run.uc", 2,
         "clusterscore-report: unknown format \"vsearch\" " + formats +
             ": did you mean uc:? (VSEARCH --uc output)\n" + kTryHelp},
        {"clusterscore-report ref.txt r1=cd-hit:run.clstr", 2,
         "clusterscore-report: unknown format \"cd-hit\" " + formats +
             ": did you mean cdhit:? (CD-HIT .clstr output)\n" + kTryHelp},
        {"clusterscore-report truht:truth.tsv mmseqs:clu.tsv", 2,
         "clusterscore-report: unknown format \"truht\" " + formats +
             ": did you mean truth:? (a truth table, READ<TAB>CLUSTER_LABEL)\n" + kTryHelp},
        {"clusterscore-report ref.txt fasta:reads.fa", 2,
         "clusterscore-report: unknown format \"fasta\" " + formats + "\n" + kTryHelp},
        // What stands before ':' here is part of a path, not a format's name.
        {"clusterscore-report ref.txt ./no:such.txt", 1,
         "clusterscore-report: ref.txt: 6 reads in 2 clusters (the reference)\n"
         "clusterscore-report: ./no:such.txt: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const ProgramRun run = typed(c.command);
        EXPECT_EQ(run.status, c.status);
        // Compared whole, so a usage error must come before any line about a file that was read.
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(ReportArguments, ShortOptionsTakeTheirValueAttached) {
    // Columns 1 and 3 give {r1, r2}, {r3} against {r1}, {r2, r3}. The middle column has a
    // different label for each read, so taking it for the label would give other clusters.
    writeFile(in("three.tsv"), "r1\tx\tA\nr2\ty\tA\nr3\tz\tB\n");
    writeFile(in("three_run.tsv"), "r1\tx\tA\nr2\ty\tB\nr3\tz\tB\n");
    const std::pair<std::string, std::string> pairs[] = {
        {"clusterscore-report -t2 -fjson ref.txt run.txt",
         "clusterscore-report -t 2 -f json ref.txt run.txt"},
        {"clusterscore-report -ftext ref.txt run.txt",
         "clusterscore-report --format=text ref.txt run.txt"},
        {"clusterscore-report -c1,3 truth:three.tsv truth:three_run.tsv",
         "clusterscore-report --columns 1,3 truth:three.tsv truth:three_run.tsv"},
    };
    for (const auto& [attached, apart] : pairs) {
        SCOPED_TRACE(attached);
        const ProgramRun joined = typed(attached);
        const ProgramRun separate = typed(apart);
        EXPECT_EQ(joined.status, 0) << joined.err;
        EXPECT_EQ(joined.out, separate.out);
        EXPECT_EQ(joined.err, separate.err);
    }
    // The pairs above would also agree if both spellings were ignored alike; the opening brace
    // shows that -fjson really chose JSON.
    EXPECT_TRUE(typed("clusterscore-report -fjson ref.txt run.txt").out.starts_with("{"));
}

TEST_F(ReportArguments, AnOptionGivenTwiceMustBeGivenOneValue) {
    struct Case {
        std::string command;
        std::string err;  // empty: the call runs
    };
    // The two spellings of an option count as one: -t2 before the files clashes with --threads 3
    // after them, and the message uses the long name. The last two cases repeat the same value or
    // flag, which is accepted.
    const Case cases[] = {
        {"clusterscore-report -f json -f tsv ref.txt run.txt",
         "clusterscore-report: --format was given twice, as \"json\" and as \"tsv\": give it "
         "once\n"},
        {"clusterscore-report -t2 ref.txt run.txt --threads 3",
         "clusterscore-report: --threads was given twice, as \"2\" and as \"3\": give it once\n"},
        {"clusterscore-report --html a.html ref.txt run.txt --html=b.html",
         "clusterscore-report: --html was given twice, as \"a.html\" and as \"b.html\": give it "
         "once\n"},
        {"clusterscore-report --header truth:truth.tsv mmseqs:clu.tsv --no-header",
         "clusterscore-report: --header and --no-header say opposite things: give one of them\n"},
        {"clusterscore-report -f json --format=json ref.txt run.txt", ""},
        {"clusterscore-report --no-header --no-header truth:truth.tsv mmseqs:clu.tsv", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const ProgramRun run = typed(c.command);
        if (c.err.empty()) {
            // Only the status and the presence of a report are checked here, as a call that runs
            // also writes its notes on the files to standard error.
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.out, "");
        } else {
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err, c.err + kTryHelp);
            EXPECT_EQ(run.out, "");
        }
    }
    EXPECT_EQ(typed("clusterscore-report -f json --format=json ref.txt run.txt").out,
              typed("clusterscore-report -f json ref.txt run.txt").out);
}

TEST_F(ReportArguments, ColumnsAreTwoDifferentColumnsReadThenLabel) {
    const std::string usage =
        "clusterscore-report: --columns takes READ,LABEL: two different column numbers from 1, or "
        "two column names (e.g. --columns 1,3 or --columns read,family), not ";
    // Twenty nines exceed the largest 64-bit number, 18446744073709551615, so that column must be
    // refused and not wrapped round to a small one. A lone "1" has no LABEL and gets the usage
    // line without a reason.
    const std::pair<std::string, std::string> cases[] = {
        {"--columns 0,2", usage + "\"0,2\": columns are numbered from 1\n"},
        {"--columns 1,1", usage + "\"1,1\": READ and LABEL are one column\n"},
        {"--columns 1", usage + "\"1\"\n"},
        {"-c 1,99999999999999999999",
         usage + "\"1,99999999999999999999\": no line holds that many columns\n"},
        {"-c read,read", usage + "\"read,read\": READ and LABEL are one column\n"},
    };
    for (const auto& [columns, err] : cases) {
        SCOPED_TRACE(columns);
        const ProgramRun run =
            typed("clusterscore-report " + columns + " truth:truth.tsv mmseqs:clu.tsv");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, err + kTryHelp);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(ReportArguments, AnUnnamedProcessSubstitutionIsNotedWithHowToNameIt) {
    const ProgramRun run = typed("clusterscore-report ref.txt <(cat run.txt)");
    ASSERT_EQ(run.status, 0) << run.err;
    // The shell picks the number in /dev/fd/N, so the pattern captures the path, and \1 then
    // demands the same path as the listed name and in the scoring line. regex_match must cover all
    // of the text and '.' stops at a newline, so exactly these three lines may appear.
    const std::regex noted(
        "clusterscore-report: note: the pipe \"(/dev/fd/[0-9]+)\" \\(such as <\\(zcat "
        "run.gz\\)\\) is listed as \"\\1\": to name it, write NAME=FORMAT:<\\(...\\), e.g. "
        "run1=clusters:<\\(...\\)\n"
        "clusterscore-report: ref.txt: 6 reads in 2 clusters \\(the reference\\)\n"
        "clusterscore-report: \\1: 6 reads in 3 clusters; .*\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(run.err, match, noted)) << run.err;
    // The match points into run.err and does not copy it, so run has to outlive it.
    EXPECT_EQ(runNames(run.out), std::vector<std::string>{match[1].str()});

    const ProgramRun table = typed("clusterscore-report truth:truth.tsv mmseqs:<(cat clu.tsv)");
    ASSERT_EQ(table.status, 0) << table.err;
    // The example in the note takes over the format the user gave: mmseqs here, clusters above
    // where none was given.
    EXPECT_NE(table.err.find("e.g. run1=mmseqs:<(...)\n"), std::string::npos) << table.err;

    const ProgramRun named = typed("clusterscore-report ref.txt run1=<(cat run.txt)");
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.err.find("note:"), std::string::npos) << named.err;
    EXPECT_EQ(runNames(named.out), std::vector<std::string>{"run1"});
}

TEST_F(ReportArguments, OneFileGivenTwiceIsWarnedOfBeforeItIsRead) {
    // A hard link is a second name for one file, with nothing in the path to show it, so comparing
    // names, even tidied ones, would miss the r2=same.txt case.
    fs::create_hard_link(in("run.txt"), in("same.txt"));
    struct Case {
        std::string command;
        std::string warning;
    };
    const Case cases[] = {
        {"clusterscore-report ref.txt run.txt ./run.txt",
         "warning: runs \"run.txt\" and \"./run.txt\" are one file: it is read and scored twice"},
        {"clusterscore-report ref.txt run.txt r2=same.txt",
         "warning: runs \"run.txt\" and \"r2=same.txt\" are one file: it is read and scored "
         "twice"},
        {"clusterscore-report ref.txt clusters:ref.txt",
         "warning: the reference \"ref.txt\" and the run \"clusters:ref.txt\" are one file: the "
         "run is scored against itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const ProgramRun run = typed(c.command);
        EXPECT_EQ(run.status, 0) << run.err;
        // The warning must be the first line, ahead of the one for the reference, and it quotes
        // the arguments as typed, with their NAME= or FORMAT: part. The call still runs, with
        // status 0.
        EXPECT_TRUE(run.err.starts_with("clusterscore-report: " + c.warning +
                                        "\nclusterscore-report: ref.txt: 6 reads in 2 clusters "
                                        "(the reference)\n"))
            << run.err;
    }
    EXPECT_EQ(typed("clusterscore-report ref.txt run.txt").err.find("warning"), std::string::npos);
}

TEST_F(ReportArguments, TheHelpListsEveryOptionAndWhatTheJsonReadsCount) {
    const ProgramRun help = typed("clusterscore-report --help");
    EXPECT_EQ(help.status, 0);
    for (const char* words :
         {"--per-cluster FILE", "--html FILE", "--force", "-o, --output FILE", "--multiqc FILE",
          "--runs-from FILE", "-q, --quiet", "reference's \"reads\" counts its distinct reads",
          "whatever '=' or ':' it holds"}) {
        EXPECT_NE(help.out.find(words), std::string::npos) << words;
    }
}

TEST_F(ReportArguments, TheHelpListsTheReportsColumnsInOrderWithinItsWidth) {
    const ProgramRun report = typed("clusterscore-report ref.txt run.txt");
    ASSERT_EQ(report.status, 0) << report.err;
    // The header of a real report is the standard the help is held to, so a column added, renamed
    // or moved in one and not in the other fails the test.
    const std::vector<std::string> header = tabFields(report.out.substr(0, report.out.find('\n')));
    const ProgramRun help = typed("clusterscore-report --help");
    ASSERT_EQ(help.status, 0);
    // "Columns:", then a line for each column, "  NAME  ..." or a wrapped line's rest.
    std::vector<std::string> listed;
    std::size_t at = help.out.find("\nColumns:\n");
    ASSERT_NE(at, std::string::npos) << help.out;
    at += std::string_view("\nColumns:\n").size();
    // An empty line, where the next newline stands at the line's own start, ends the list. If none
    // follows, find gives npos and the assertion below stops the test.
    for (std::size_t end; (end = help.out.find('\n', at)) != at; at = end + 1) {
        ASSERT_NE(end, std::string::npos);
        const std::string line = help.out.substr(at, end - at);
        ASSERT_TRUE(line.starts_with("  ")) << line;
        // A column's name is indented by exactly two spaces and a wrapped line by more. For "
        // NAME  ...", the next space is at 6, so 6 - 2 = 4 characters are taken from position 2.
        if (line[2] != ' ') listed.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    EXPECT_EQ(listed, header);
    for (std::size_t start = 0, end; (end = help.out.find('\n', start)) != std::string::npos;
         start = end + 1) {
        // The width leaves out the newline and is counted in bytes.
        EXPECT_LE(end - start, 94u) << help.out.substr(start, end - start);
    }
}

}  // namespace
}  // namespace clusterscore
