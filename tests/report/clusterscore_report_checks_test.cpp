// End-to-end: the built clusterscore-report on inputs that would otherwise give a wrong score
// without a word: an empty run, a truth table after a tool's output, a header of unknown words
// read as a read, a comma-separated truth table; the notes on a header line and a table of more
// columns, in the converter's words; and the first lacking read that each run's summary names,
// however the run is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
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

const std::string kReport = REPORT_BINARY;
const std::string kConvert = CONVERT_BINARY;
const std::string kFixtures = FIXTURE_DIR "/convert";

std::string fixture(const std::string& name) {
    return kFixtures + "/" + name;
}

bool says(const ProgramRun& run, const std::string& line) {
    return run.err.find("clusterscore-report: " + line + "\n") != std::string::npos;
}

class ReportChecks : public test_support::TestFolder {
  protected:
    static ProgramRun report(std::vector<std::string> arguments, const std::string& input = "") {
        arguments.insert(arguments.begin(), kReport);
        return runProgram(arguments, input);
    }
};

// An empty run, named or a cluster file, fails the call: nothing on standard output, and no
// per-cluster table or page written.
TEST_F(ReportChecks, AnEmptyRunFailsTheCallAndWritesNothing) {
    writeFile(in("empty.uc"), "");
    writeFile(in("empty.clusters"), "");
    writeFile(in("ref.clusters"), "0 1 2\n3 4\n");
    const struct {
        std::vector<std::string> inputs;
        std::string empty;
    } cases[] = {
        {{"truth:" + fixture("truth.tsv"), "uc:" + fixture("run.uc"), "uc:" + in("empty.uc")},
         in("empty.uc")},
        {{in("ref.clusters"), in("empty.clusters")}, in("empty.clusters")},
        {{in("ref.clusters"), "mmseqs:" + in("empty.uc")}, in("empty.uc")},
    };
    for (const auto& [inputs, empty] : cases) {
        std::vector<std::string> call = inputs;
        call.insert(call.end(), {"--per-cluster", in("t.tsv"), "--html", in("p.html")});
        const ProgramRun run = report(call);
        SCOPED_TRACE(inputs[0]);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(says(run, empty + ": holds no reads; did the tool that wrote it finish?"))
            << run.err;
        EXPECT_FALSE(fs::exists(in("t.tsv")));
        EXPECT_FALSE(fs::exists(in("p.html")));
    }
}

// A truth table given after a tool's output is scored as a run against it: a warning, and the
// call goes on. The truth first, or after a cluster file, says nothing.
TEST_F(ReportChecks, ATruthTableAfterAToolOutputGetsAWarning) {
    const ProgramRun swapped = report({"uc:" + fixture("run.uc"), "truth:" + fixture("truth.tsv")});
    EXPECT_EQ(swapped.status, 0) << swapped.err;
    EXPECT_NE(swapped.out, "");
    EXPECT_TRUE(says(swapped, "warning: " + fixture("truth.tsv") + ": a truth table given after " +
                                  fixture("run.uc") +
                                  ", a tool's output: the first input is the reference that "
                                  "the others are measured against; give the truth first"))
        << swapped.err;

    writeFile(in("ref.clusters"), "0 1 2\n3 4\n");
    for (const std::vector<std::string>& call : std::vector<std::vector<std::string>>{
             {"truth:" + fixture("truth.tsv"), "uc:" + fixture("run.uc")},
             {in("ref.clusters"), "truth:" + fixture("truth.tsv")},
         }) {
        const ProgramRun run = report(call);
        SCOPED_TRACE(call[0]);
        EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
    }
}

// Each run's summary names the first reference read that it lacks, in the reference file's
// order, whether the run is placed on the reference as it is parsed (a regular file), or sorted
// on its own (standard input, or a cluster file beside named inputs); the same on any number of
// threads. Cluster files compared by identifier name the lowest identifier lacking. A
// reference read from standard input cannot be read again for the name, which is left out.
TEST_F(ReportChecks, SummariesNameTheFirstLackingRead) {
    // lacks read_09 and read_04, in that order, and read_11 is its own
    const std::string run =
        "read_10\tread_10\nread_10\tread_08\nread_10\tread_07\nread_10\tread_06\n"
        "read_05\tread_05\nread_05\tread_03\nread_05\tread_02\nread_05\tread_01\n"
        "read_05\tread_11\n";
    writeFile(in("run.tsv"), run);
    // the truth upside down, so that file order and name order differ
    writeFile(in("truth.tsv"),
              "read_10\tC\nread_09\tC\nread_08\tC\nread_07\tB\nread_06\tB\nread_05\tB\n"
              "read_04\tA\nread_03\tA\nread_02\tA\nread_01\tA\n");
    // read_11 is named only where the run's file can be read again
    const std::string lacking = "; lacks 2 of its 10 reads (first: \"read_09\")";
    const std::string outside = ": 9 reads in 2 clusters; 1 not in the reference";
    const std::string named = outside + " (first: \"read_11\")";
    writeFile(in("ref.clusters"), "5 1 2\n3 4 0\n");
    writeFile(in("run.clusters"), "5 2\n3 7\n");
    writeFile(in("numbered.tsv"), "5\tX\n1\tX\n2\tX\n3\tY\n4\tY\n0\tY\n");  // ref.clusters
    const struct {
        std::vector<std::string> call;
        std::string input;  // on standard input
        std::string summary;
    } cases[] = {
        {{"truth:" + in("truth.tsv"), "mmseqs:" + in("run.tsv")},
         "",
         in("run.tsv") + named + lacking},
        {{"truth:" + in("truth.tsv"), "mmseqs:-"}, run, "standard input" + outside + lacking},
        {{"truth:-", "mmseqs:" + in("run.tsv")},
         slurp(in("truth.tsv")),
         in("run.tsv") + named + "; lacks 2 of its 10 reads"},
        {{in("ref.clusters"), in("run.clusters")},
         "",
         in("run.clusters") +
             ": 4 reads in 2 clusters; 1 not in the reference (first: \"7\"); lacks 3 of its 6 "
             "reads (first: \"0\")"},
        {{"truth:" + in("numbered.tsv"), in("run.clusters")},
         "",
         in("run.clusters") +
             ": 4 reads in 2 clusters; 1 not in the reference (first: \"7\"); lacks 3 of its 6 "
             "reads (first: \"1\")"},
    };
    for (const auto& [inputs, input, summary] : cases) {
        SCOPED_TRACE(inputs[1]);
        std::string first;
        for (const std::string threads : {"1", "4"}) {
            std::vector<std::string> call = inputs;
            call.insert(call.end(), {"-t", threads});
            const ProgramRun named = report(call, input);
            EXPECT_EQ(named.status, 0) << named.err;
            EXPECT_TRUE(says(named, summary)) << named.err;
            if (first.empty()) first = named.err;
            EXPECT_EQ(named.err, first) << threads << " threads";
        }
    }
}

// Each run's summary names its first read that the reference lacks, in the run's file order,
// as the converter names it: the same line, quoting and all, on any threads, in every format
// that names its reads (--uc's, which may repeat a read, among them).
// A run on standard input cannot be read again and leaves the name out; a cluster file names its
// lowest identifier outside the reference, beside named inputs or cluster files alone.
TEST_F(ReportChecks, SummariesNameTheFirstReadOutsideTheReference) {
    // later in the file than read_a/1, in a cluster numbered after its, and of a name after it
    writeFile(in("run.tsv"), "read_01\tA\nread_02\tB\nread_x/1\tB\nread_03\tA\nread_a/1\tA\n");
    writeFile(in("run.uc"), slurp(fixture("run.uc")) +
                                "S\t9\t1\t*\t*\t*\t*\t*\tread_z;size=1\t*\n"
                                "H\t9\t1\t1\t+\t0\t0\t1M\tread_02\tread_z;size=1\n"
                                "S\t8\t1\t*\t*\t*\t*\t*\tread_b;size=1\t*\n");
    writeFile(in("odd.tsv"), "read_01\tread_01\nread_01\todd\"name\\\x01\n");
    writeFile(in("numbered.tsv"), "5\tX\n1\tX\n2\tX\n3\tY\n4\tY\n0\tY\n");
    writeFile(in("ref.clusters"), "5 1 2\n3 4 0\n");
    writeFile(in("run.clusters"), "9 2\n3 7\n");
    const std::string truth = "truth:" + fixture("truth.tsv");
    const struct {
        std::vector<std::string> call;
        std::string input;    // on standard input
        std::string summary;  // of the run, after its name
        bool converted;       // the converter says the same
    } cases[] = {
        {{truth, "truth:" + in("run.tsv")},
         "",
         in("run.tsv") + ": 5 reads in 2 clusters; 2 not in the reference (first: \"read_x/1\")",
         true},
        {{truth, "uc:" + in("run.uc")},
         "",
         in("run.uc") + ": 12 reads in 7 clusters; 2 not in the reference (first: "
                        "\"read_z;size=1\")",
         true},
        {{truth, "mmseqs:" + in("odd.tsv")},
         "",
         in("odd.tsv") + ": 2 reads in 1 cluster; 1 not in the reference (first: "
                         "\"odd\\\"name\\\\\\x01\")",
         true},
        {{truth, "truth:-"},
         slurp(in("run.tsv")),
         "standard input: 5 reads in 2 clusters; 2 not in the reference;",
         false},
        {{"truth:" + in("numbered.tsv"), in("run.clusters")},
         "",
         in("run.clusters") + ": 4 reads in 2 clusters; 2 not in the reference (first: \"7\")",
         false},
        {{in("ref.clusters"), in("run.clusters")},
         "",
         in("run.clusters") + ": 4 reads in 2 clusters; 2 not in the reference (first: \"7\")",
         false},
    };
    for (const auto& [inputs, input, summary, converted] : cases) {
        SCOPED_TRACE(inputs[1]);
        std::string first;
        for (const std::string threads : {"1", "4"}) {
            std::vector<std::string> call = inputs;
            call.insert(call.end(), {"-t", threads});
            const ProgramRun named = report(call, input);
            EXPECT_EQ(named.status, 0) << named.err;
            EXPECT_NE(named.err.find("clusterscore-report: " + summary), std::string::npos)
                << named.err;
            if (first.empty()) first = named.err;
            EXPECT_EQ(named.err, first) << threads << " threads";
        }
        if (!converted) continue;
        const ProgramRun conversion = runProgram({kConvert, "-o", in("out"), inputs[0], inputs[1]});
        EXPECT_EQ(conversion.status, 0) << conversion.err;
        EXPECT_NE(conversion.err.find("clusterscore-convert: " + summary), std::string::npos)
            << conversion.err;
        std::filesystem::remove_all(in("out"));
    }
}

// A truth large enough to be searched in ranges side by side, its reads in random order, and
// runs that lack a few reads, only the last, or most: the report on one thread or several and
// the converter all name the first read in the truth's order that the run lacks.
TEST_F(ReportChecks, TheFirstLackingReadOfALargeTruthIsTheFirstInItsOrder) {
    std::mt19937 random(11);
    constexpr std::size_t kReads = 60000;  // about 1.5 MB of truth
    std::vector<std::string> reads;
    for (std::size_t i = 0; i < kReads; ++i)
        reads.push_back("read_" + std::to_string(i));
    std::shuffle(reads.begin(), reads.end(), random);
    std::string truth;
    for (std::size_t i = 0; i < kReads; ++i)
        truth += reads[i] + "\tlabel_" + std::to_string(i / 7) + "\n";
    writeFile(in("truth.tsv"), truth);
    const auto runLacking = [&](const std::vector<std::size_t>& lacking) {
        std::vector<bool> lacks(kReads, false);
        for (const std::size_t i : lacking)
            lacks[i] = true;
        std::string run;
        for (std::size_t i = 0; i < kReads; ++i) {
            if (!lacks[i]) run += "rep_" + std::to_string(random() % 500) + "\t" + reads[i] + "\n";
        }
        return run;
    };
    std::vector<std::size_t> most;
    for (std::size_t i = 20000; i < kReads; ++i) {
        if (random() % 4 != 0) most.push_back(i);
    }
    const struct {
        std::string name;
        std::vector<std::size_t> lacking;  // positions in the truth; the least is the first
    } cases[] = {
        {"few", {51234, 40001, 59000}},
        {"last", {kReads - 1}},
        {"most", most},
    };
    for (const auto& [name, lacking] : cases) {
        SCOPED_TRACE(name);
        writeFile(in(name + ".tsv"), runLacking(lacking));
        const std::string first =
            "(first: \"" + reads[*std::min_element(lacking.begin(), lacking.end())] + "\")";
        const std::string summary = in(name + ".tsv") + ": " +
                                    std::to_string(kReads - lacking.size()) +
                                    " reads in 500 clusters; 0 not in the reference; lacks " +
                                    std::to_string(lacking.size()) + " of its 60000 reads " + first;
        for (const std::string threads : {"1", "4"}) {
            const ProgramRun run =
                report({"-t", threads, "truth:" + in("truth.tsv"), "mmseqs:" + in(name + ".tsv")});
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(says(run, summary)) << threads << " threads: " << run.err;
        }
        const ProgramRun converted =
            runProgram({kConvert, "-o", in("out_" + name), "truth:" + in("truth.tsv"),
                        "mmseqs:" + in(name + ".tsv")});
        EXPECT_EQ(converted.status, 0) << converted.err;
        EXPECT_NE(converted.err.find("clusterscore-convert: " + summary + "\n"), std::string::npos)
            << converted.err;
    }
}

// A header line and a table of three columns, read on one thread, in ranges side by side or
// from a pipe: the report notes them in the converter's words.
TEST_F(ReportChecks, AHeaderAndAWideTableAreNotedAsTheConverterNotesThem) {
    constexpr std::size_t kReads = 60000;  // large enough to be read in ranges
    std::string truth = "read\tgene\tfamily\n";
    std::string run;
    for (std::size_t i = 0; i < kReads; ++i) {
        const std::string read = "read_" + std::to_string(i);
        truth +=
            read + "\tgene_" + std::to_string(i / 7) + "\tfamily_" + std::to_string(i / 70) + "\n";
        run += "rep_" + std::to_string(i / 5) + "\t" + read + "\n";
    }
    writeFile(in("truth.tsv"), truth);
    writeFile(in("run.tsv"), run);
    const auto notesOn = [](const std::string& name) {
        return name +
               ":1: skipped as a header: \"read\\tgene\\tfamily\" (--no-header reads it as "
               "data)\n" +
               name +
               ": a table of 3 columns, read as its first two (READ<TAB>LABEL); --columns "
               "READ,LABEL picks others\n";
    };
    const auto notesOf = [](const std::string& err, const std::string& program) {
        std::string notes;
        for (std::size_t at = 0; at < err.size();) {
            const std::size_t end = err.find('\n', at);
            const std::string line = err.substr(at, end - at + 1);
            at = end == std::string::npos ? err.size() : end + 1;
            if (line.find(": skipped as a header: ") != std::string::npos ||
                line.find(": a table of ") != std::string::npos) {
                EXPECT_TRUE(line.starts_with(program + ": ")) << line;
                notes += line.substr(program.size() + 2);
            }
        }
        return notes;
    };
    const ProgramRun converted = runProgram(
        {kConvert, "-o", in("out"), "truth:" + in("truth.tsv"), "mmseqs:" + in("run.tsv")});
    ASSERT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(notesOf(converted.err, "clusterscore-convert"), notesOn(in("truth.tsv")));
    for (const std::string threads : {"1", "4"}) {
        const ProgramRun onFile =
            report({"-t", threads, "truth:" + in("truth.tsv"), "mmseqs:" + in("run.tsv")});
        EXPECT_EQ(onFile.status, 0) << onFile.err;
        EXPECT_EQ(notesOf(onFile.err, "clusterscore-report"), notesOn(in("truth.tsv")))
            << threads << " threads";
    }
    const ProgramRun piped = report({"truth:-", "mmseqs:" + in("run.tsv")}, truth);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(notesOf(piped.err, "clusterscore-report"), notesOn("standard input"));
}

// A first line of words that the header detection does not know is read as a read, which every
// run lacks: the summary names it and says that --header skips it.
TEST_F(ReportChecks, AnUnknownHeaderReadAsAReadIsNamedWithAHint) {
    writeFile(in("truth.tsv"), "transcript\tgene\n" + slurp(fixture("truth.tsv")));
    const ProgramRun hinted = report({"truth:" + in("truth.tsv"), "uc:" + fixture("run.uc")});
    EXPECT_EQ(hinted.status, 0) << hinted.err;
    EXPECT_TRUE(says(hinted, fixture("run.uc") +
                                 ": 10 reads in 5 clusters; 0 not in the reference; lacks 1 of "
                                 "its 11 reads (first: \"transcript\", the reference's first "
                                 "line: if it is a header, --header skips it)"))
        << hinted.err;
    const ProgramRun skipped =
        report({"--header", "truth:" + in("truth.tsv"), "uc:" + fixture("run.uc")});
    EXPECT_TRUE(says(skipped, fixture("run.uc") +
                                  ": 10 reads in 5 clusters; 0 not in the reference; lacks 0 of "
                                  "its 10 reads"))
        << skipped.err;
}

TEST_F(ReportChecks, ACommaSeparatedTruthTableGetsAHint) {
    writeFile(in("truth.csv"), "read_01,taxon_A\nread_02,taxon_A\n");
    const ProgramRun run = report({"truth:" + in("truth.csv"), "uc:" + fixture("run.uc")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(says(run, in("truth.csv") +
                              ":1: expected 2 or more tab-separated columns, found 1 in "
                              "\"read_01,taxon_A\"; the file looks comma-separated, but the "
                              "format wants a tab between columns (convert it, e.g. with tr , "
                              "'\\t')"))
        << run.err;
}

}  // namespace
}  // namespace clusterscore
