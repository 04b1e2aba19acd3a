// End-to-end: the built clusterscore-report on real files, beside the built clusterscore and
// clusterscore-convert whose scores it must repeat to the last printed digit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.hpp"
#include "support/tab_fields.hpp"
#include "support/test_folder.hpp"
#include "support/version_line.hpp"

namespace clusterscore {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::runProgram;
using test_support::slurp;
using test_support::tabFields;
using test_support::writeFile;

// The four paths are macros that the build must define as string literals, so the tests run the
// built programs and never link their code.
const std::string kReport = REPORT_BINARY;
const std::string kScore = CLUSTERSCORE_BINARY;
const std::string kConvert = CONVERT_BINARY;
const std::string kFixtures = FIXTURE_DIR;

// Columns are picked by position further down: 0 is the run's name, 3 lacks, 5 to 7 the three
// scores and 8 ari. A column added or moved here needs those indexes changed too. The closing
// newline is part of the constant, so a whole tsv report is this text followed by its rows.
const std::string kHeader =
    "run\treads\tclusters\tlacks\textra\tsensitivity\tprecision\tf_measure\tari\thomogeneity\t"
    "completeness\tv_measure\tnmi\tami\tfmi\tsplit\tmerged\n";

// The rows of a tsv report, less its header line, split into fields.
std::vector<std::vector<std::string>> rowsOf(const std::string& report) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(report);
    std::string line;
    std::getline(lines, line);
    // getline drops the newline, so it is put back before comparing with kHeader. The check is not
    // fatal: a wrong header marks the test failed and the rows are still split. An empty report
    // leaves line empty and fails here too.
    EXPECT_EQ(line + "\n", kHeader);
    while (std::getline(lines, line))
        rows.push_back(tabFields(line));
    return rows;
}

// "Sensitivity S\nPrecision P\nF-measure F\n" from the row's three score columns.
std::string scorerTextOf(const std::vector<std::string>& row) {
    // The fields are pasted in as printed and never parsed to numbers, so a comparison with the
    // scorer's output fails on a single differing digit. at() throws on a row that is too short,
    // which gtest reports as a failure of the test instead of reading past the end.
    return "Sensitivity " + row.at(5) + "\nPrecision " + row.at(6) + "\nF-measure " + row.at(7) +
           "\n";
}

// Fixture for the tests below. Each of them starts the report through report() and keeps the files
// it makes under in(), while shared inputs come from kFixtures.
class ReportCli : public test_support::TestFolder {
  protected:
    // The arguments are taken by value, so putting the program's path in front leaves the caller's
    // list as it was; several tests pass the same list again with options added. The input text
    // becomes the program's standard input, for the tests that give "-".
    static ProgramRun report(std::vector<std::string> arguments, const std::string& input = "") {
        arguments.insert(arguments.begin(), kReport);
        return runProgram(arguments, input);
    }
};

TEST_F(ReportCli, TheExampleFilesGiveTheScorersScoresAndTheMetrics) {
    const std::string reference = kFixtures + "/../../examples/reference.txt";
    const std::string clusters = kFixtures + "/../../examples/clusters.txt";
    // "run=" sets the name of the run, which then stands in the first column and in the summary
    // instead of the file's path.
    const ProgramRun run = report({reference, "run=" + clusters});
    ASSERT_EQ(run.status, 0) << run.err;
    // The figures are written out here, so a change that moved the report and the scorer together
    // would still be caught. The columns can be checked against the summary below: 17 reads, 4
    // clusters, 0 lacked and 1 extra, the read "16". The f_measure follows from its neighbours: 2
    // * 0.823529 * 0.764706 / (0.823529 + 0.764706) = 0.793028.
    EXPECT_EQ(run.out, kHeader +
                           "run\t17\t4\t0\t1\t0.823529\t0.764706\t0.793028\t0.595789\t0.774431\t"
                           "0.825836\t0.799308\t0.799308\t0.7004\t0.68\t1\t2\n");
    EXPECT_EQ(run.err, "clusterscore-report: " + reference +
                           ": 16 reads in 5 clusters (the reference)\n"
                           "clusterscore-report: run: 17 reads in 4 clusters; 1 not in the "
                           "reference (first: \"16\"); lacks 0 of its 16 reads\n");
    EXPECT_EQ(scorerTextOf(rowsOf(run.out).at(0)), runProgram({kScore, reference, clusters}).out);
}

// Every tool output against the truth in one call: the scores that clusterscore prints for
// the files that one clusterscore-convert call writes, and one summary line per input.
TEST_F(ReportCli, NamedInputsScoreAsOneConversionThenTheScorer) {
    const std::string f = kFixtures + "/convert/";
    // The first input is the reference and gets no row, so row i belongs to inputs[i + 1] and five
    // inputs give four rows.
    const std::vector<std::string> inputs = {"truth:" + f + "truth.tsv", "cdhit:" + f + "run.clstr",
                                             "uc:" + f + "run.uc", "mmseqs:" + f + "clu.tsv",
                                             "truth-rev:" + f + "truth_rev.tsv"};
    const ProgramRun run = report(inputs);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = rowsOf(run.out);
    // Fatal, because the loop and the checks after it index the rows without looking at their
    // number.
    ASSERT_EQ(rows.size(), 4u);

    // The scorer can only give the report's figures if a read has the same identifier in each
    // converted file, so the truth and the runs go through one call and not one call each.
    std::vector<std::string> converting = {kConvert, "-o", in("converted")};
    converting.insert(converting.end(), inputs.begin(), inputs.end());
    ASSERT_EQ(runProgram(converting).status, 0);
    // The converter names each output after the input's file name with ".clusters" added. The
    // order must stay that of inputs[1] onwards, since the loop pairs the two lists by position.
    const std::vector<std::string> outputs = {"run.clstr.clusters", "run.uc.clusters",
                                              "clu.tsv.clusters", "truth_rev.tsv.clusters"};
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        SCOPED_TRACE(outputs[i]);
        // A run given without "NAME=" is called by its path, without the format in front. The cut
        // is at the first colon, so "uc:DIR/run.uc" is expected as "DIR/run.uc".
        EXPECT_EQ(rows[i][0], inputs[i + 1].substr(inputs[i + 1].find(':') + 1));
        EXPECT_EQ(scorerTextOf(rows[i]), runProgram({kScore, in("converted/truth.tsv.clusters"),
                                                     in("converted/" + outputs[i])})
                                             .out);
    }
    EXPECT_EQ(rows[2][3], "1") << "clu.tsv lacks read_10";
    EXPECT_EQ(rows[3][8], "1") << "the reversed truth is the truth";
    // The summary is searched for in the error text, not compared with the whole of it, since the
    // reference and the other runs have their lines there too.
    EXPECT_NE(run.err.find("clusterscore-report: " + f +
                           "clu.tsv: 9 reads in 3 clusters; 0 not in the reference; lacks 1 of "
                           "its 10 reads (first: \"read_10\")\n"),
              std::string::npos)
        << run.err;
}

// Named inputs of thousands of reads in a few clusters, which the comparison joins on several
// threads: one thread or five give the same report, whose scores are the scorer's on one
// conversion of the same files.
TEST_F(ReportCli, NamedRunsJoinedOnThreadsScoreAsTheScorer) {
    // A fixed seed, with remainders taken directly from the generator, gives the same files at
    // each run and on each platform; the standard fixes the numbers of mt19937 but not those of
    // its distributions.
    std::mt19937 random(11);
    std::string truth, mmseqs;
    // The product wraps at 32 bits, and because the factor is odd no two reads get the same
    // number. The names are therefore unique but not in order: read 1 is "2654435761r" and read 2
    // is "1013904226r". The "r" keeps them from being plain decimal identifiers.
    const auto name = [](unsigned read) { return std::to_string(read * 2654435761u) + "r"; };
    for (unsigned read = 0; read < 6000; ++read) {
        // Reads 5, 102, 199 and so on are left out of the truth, so the run also has extra reads
        // in the middle of the range and not only beyond its end. The others fall under at most
        // nine labels.
        if (read % 97 != 5) truth += name(read) + "\t" + std::to_string(random() % 9) + "label\n";
    }
    for (unsigned read = 0; read < 6300; ++read) {
        if (read % 89 == 3) continue;  // lacked by the run; those past 6000 it has alone
        // The first column names the cluster by its representative, drawn from the names of reads
        // 0 to 12, so there are at most 13 clusters. The second is the member, and each read is
        // written at most once.
        mmseqs += name(random() % 13) + "\t" + name(read) + "\n";
    }
    writeFile(in("truth.tsv"), truth);
    writeFile(in("clu.tsv"), mmseqs);
    const std::vector<std::string> inputs = {"truth:" + in("truth.tsv"), "mmseqs:" + in("clu.tsv")};
    // This run leaves the number of threads to the program and serves as the yardstick for the
    // runs with 1 and 5 below.
    const ProgramRun run = report(inputs);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string threads : {"1", "5"}) {
        std::vector<std::string> on = inputs;
        // The options go in front of the reference and the run, on a fresh copy of the inputs in
        // each round, so that "-t" is not given twice.
        on.insert(on.begin(), {"-t", threads});
        EXPECT_EQ(report(on).out, run.out) << threads << " threads";
    }
    ASSERT_EQ(runProgram({kConvert, "-o", in("converted"), inputs[0], inputs[1]}).status, 0);
    EXPECT_EQ(
        scorerTextOf(rowsOf(run.out).at(0)),
        runProgram({kScore, in("converted/truth.tsv.clusters"), in("converted/clu.tsv.clusters")})
            .out);
}

// JSON parses whatever bytes the names hold: well-formed UTF-8 as it is, control characters,
// quotes and backslashes escaped, and each byte that is not UTF-8 as the code point of its
// number, as Latin-1 reads it ("\u00ff" for 0xff), in the runs' names and the reference's file
// name alike; the tsv keeps the bytes as given.
TEST_F(ReportCli, JsonNamesParseWhateverTheirBytes) {
    // The byte 0xff occurs nowhere in UTF-8, so the reference's own file name is one that JSON
    // cannot hold as it is.
    const std::string truth = in("truth\xff.tsv");
    writeFile(truth, "r1\ta\nr2\ta\nr3\tb\n");
    struct Case {
        // json is the text expected between the quotes of the output, byte for byte.
        std::string name, json, parsed;  // parsed: as Python's ascii() shows the string read
    };
    const Case cases[] = {
        {"latin\xe9", "latin\\u00e9", "'latin\\xe9'"},
        {"\xff", "\\u00ff", "'\\xff'"},
        {"caf\xc3\xa9 \xe2\x80\xa6", "caf\xc3\xa9 \xe2\x80\xa6", "'caf\\xe9 \\u2026'"},
        {"cut\xe2\x80", "cut\\u00e2\\u0080", "'cut\\xe2\\x80'"},
        {"q\"b\\c\x01", "q\\\"b\\\\c\\u0001", "'q\"b\\\\c\\x01'"},
    };
    std::vector<std::string> arguments = {"truth:" + truth};
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        const std::string run = in("run" + std::to_string(c) + ".tsv");
        writeFile(run, "r1\ta\nr2\tb\nr3\tb\n");
        // The odd bytes go in the "NAME=" part only; the files have plain names such as run0.tsv,
        // so what is tested is how the name is printed and not how the file is opened.
        arguments.push_back(cases[c].name + "=truth:" + run);
    }
    const ProgramRun tsv = report(arguments);
    ASSERT_EQ(tsv.status, 0) << tsv.err;
    const auto rows = rowsOf(tsv.out);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t c = 0; c < std::size(cases); ++c)
        EXPECT_EQ(rows[c].at(0), cases[c].name);

    arguments.insert(arguments.begin(), {"-f", "json"});
    const ProgramRun json = report(arguments);
    ASSERT_EQ(json.status, 0) << json.err;
    // Only the tail of the name is looked for, because the path of the test's folder stands before
    // it.
    EXPECT_NE(json.out.find("truth\\u00ff.tsv\", \"reads\": 3"), std::string::npos) << json.out;
    // The text that Python should print is put together piece by piece: the reference's name opens
    // the list, each case adds ", " and its own form, and the closing bracket is added at the
    // comparison.
    std::string parsed = "['truth\\xff.tsv'";
    for (const Case& c : cases) {
        EXPECT_NE(json.out.find("{\"run\": \"" + c.json + "\", \"reads\": 3,"), std::string::npos)
            << c.json << "\n"
            << json.out;
        parsed += ", " + c.parsed;
    }
    // The checks on the raw bytes have run by now, so without Python only the parsing is left out.
    // GTEST_SKIP returns from the test, so nothing may follow that should run regardless.
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3 to parse the JSON with";
    // basename removes the folder, which differs from run to run. ascii() writes characters
    // outside ASCII as escapes, so the printed list does not depend on the encoding of Python's
    // output.
    const ProgramRun read =
        runProgram({"/usr/bin/python3", "-c",
                    "import json, os, sys\n"
                    "d = json.load(sys.stdin)\n"
                    "print(ascii([os.path.basename(d['reference']['name'])] + [r['run'] for r in "
                    "d['runs']]))"},
                   json.out);
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, parsed + "]\n");
}

// The formats show the same figures: json numbers that print as the tsv's text with %g, and
// text columns; the order of threads changes nothing.
TEST_F(ReportCli, FormatsAndThreadsAgree) {
    const std::string f = kFixtures + "/convert/";
    const std::vector<std::string> inputs = {
        "truth:" + f + "truth.tsv", "a=cdhit:" + f + "run.clstr", "b=mmseqs:" + f + "clu.tsv"};
    std::vector<std::string> one = inputs;
    one.insert(one.begin(), {"-t", "1"});
    const ProgramRun tsv = report(inputs);
    ASSERT_EQ(tsv.status, 0) << tsv.err;
    // The first report used the program's own choice of threads, so this compares that choice with
    // a single thread.
    EXPECT_EQ(report(one).out, tsv.out);

    std::vector<std::string> asJson = inputs;
    // The long option with "=" is used here and "-f" elsewhere, so both spellings are covered.
    asJson.insert(asJson.begin(), "--format=json");
    const ProgramRun json = report(asJson);
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_TRUE(json.out.starts_with("{\"reference\": {\"name\": \"" + f +
                                     "truth.tsv\", \"reads\": 10, \"clusters\": 3},\n\"runs\": ["))
        << json.out;
    // The three scores are single-precision values shown with 17 significant digits: 0.6 held as a
    // float is 0.60000002384185791. Printed with %g they give the tsv's 0.6, 0.666667 and
    // 0.631579. The ari beside them appears as 0.16, without such a tail. The text searched for
    // ends at homogeneity, whose figure is not pinned here.
    EXPECT_NE(json.out.find("{\"run\": \"b\", \"reads\": 9, \"clusters\": 3, \"lacks\": 1, "
                            "\"extra\": 0, \"sensitivity\": 0.60000002384185791, "
                            "\"precision\": 0.66666668653488159, \"f_measure\": "
                            "0.63157904148101807, \"ari\": 0.16, \"homogeneity\": "),
              std::string::npos)
        << json.out;

    std::vector<std::string> asText = inputs;
    asText.insert(asText.begin(), {"-f", "text"});
    const ProgramRun text = report(asText);
    ASSERT_EQ(text.status, 0) << text.err;
    std::istringstream lines(text.out);
    std::string header;
    std::getline(lines, header);
    EXPECT_TRUE(header.starts_with("run  reads  clusters  lacks  extra  sensitivity")) << header;
    std::string b;
    // Read twice on purpose: the first call takes the row of run a, the second overwrites it with
    // that of run b.
    std::getline(lines, b);
    std::getline(lines, b);
    // Names are set to the left and figures to the right under their headings, with two spaces
    // between columns. "run" is 3 wide and "reads" 5, so between "b" and "9" there are 2 + 2 + 4 =
    // 8 spaces.
    EXPECT_TRUE(b.starts_with("b        9         3      1      0          0.6   0.666667")) << b;
}

// A cluster file's reads are named by their identifiers' unsigned decimal text, so cluster
// files and named inputs mix; "-" reads standard input.
TEST_F(ReportCli, ClusterFilesAndNamedInputsMix) {
    // As an unsigned 32-bit number -1 is 4294967295, so the last read of this file and the last
    // row of run.tsv must be recognised as the same read. Were the identifier named "-1", the run
    // would have one read too many and lack another.
    writeFile(in("ref.txt"), "1 2 3\n4 -1\n");
    writeFile(in("run.tsv"), "1\tA\n2\tA\n3\tB\n4\tB\n4294967295\tB\n");
    const ProgramRun mixed = report({in("ref.txt"), "truth:-"}, slurp(in("run.tsv")));
    ASSERT_EQ(mixed.status, 0) << mixed.err;
    const auto rows = rowsOf(mixed.out);
    ASSERT_EQ(rows.size(), 1u);
    // An input read from "-" has no path, so this is the name it gets when none is given.
    EXPECT_EQ(rows[0][0], "standard input");
    // The same two clusters as run.tsv in the scorer's format: A holds 1 and 2, B holds 3, 4 and
    // 4294967295.
    writeFile(in("run.txt"), "1 2\n3 4 -1\n");
    EXPECT_EQ(scorerTextOf(rows[0]), runProgram({kScore, in("ref.txt"), in("run.txt")}).out);
}

// A read listed twice: kept once by --uc input, in its first cluster as the converter writes
// them; an error naming the lines where the format lists each read once, as the converter
// says it; from a pipe, an error that cannot name them.
TEST_F(ReportCli, RepeatedReadsAsTheConverterHasThem) {
    writeFile(in("truth.tsv"), "a\tX\nb\tX\nc\tY\nd\tY\n");
    // Read b is listed under cluster 1 on the third line and under cluster 0 on the fourth, so the
    // order of the lines and the order of the clusters disagree on which comes first. A report
    // that kept the wrong one would score differently from the converted file.
    writeFile(in("run.uc"),
              "S\t0\t5\t*\t*\t*\t*\t*\tc\t*\nS\t1\t5\t*\t*\t*\t*\t*\ta\t*\n"
              "H\t1\t5\t99\t+\t0\t0\t5M\tb\ta\nH\t0\t5\t99\t+\t0\t0\t5M\tb\tc\n"
              "H\t0\t5\t99\t+\t0\t0\t5M\td\tc\n");
    const ProgramRun uc = report({"truth:" + in("truth.tsv"), "uc:" + in("run.uc")});
    ASSERT_EQ(uc.status, 0) << uc.err;
    ASSERT_EQ(
        runProgram({kConvert, "-o", in("c"), "truth:" + in("truth.tsv"), "uc:" + in("run.uc")})
            .status,
        0);
    EXPECT_EQ(scorerTextOf(rowsOf(uc.out).at(0)),
              runProgram({kScore, in("c/truth.tsv.clusters"), in("c/run.uc.clusters")}).out);
    EXPECT_NE(uc.err.find("1 membership repeats a read already listed"), std::string::npos)
        << uc.err;

    writeFile(in("twice.tsv"), "a\tX\nb\tX\na\tY\n");
    const ProgramRun twice = report({"truth:" + in("truth.tsv"), "truth:" + in("twice.tsv")});
    EXPECT_EQ(twice.status, 1);
    // Only the end of the error text is compared, which leaves room for what is said about the
    // reference before the run is read.
    EXPECT_TRUE(twice.err.ends_with(
        "clusterscore-report: " + in("twice.tsv") +
        ":3: read \"a\" listed twice (first on line 1); a truth table is READ<TAB>LABEL: if its "
        "first column holds the labels, read it as truth-rev:FILE\n"))
        << twice.err;
    EXPECT_EQ(twice.out, "");
    // The same bytes through a pipe still give status 1, but the message has no line numbers and
    // tells the user to give a file.
    const ProgramRun piped =
        report({"truth:" + in("truth.tsv"), "truth:-"}, slurp(in("twice.tsv")));
    EXPECT_EQ(piped.status, 1);
    EXPECT_TRUE(
        piped.err.ends_with("clusterscore-report: standard input: a read is listed twice; "
                            "read the input from a file to be told on which lines\n"))
        << piped.err;
}

// Runs that repeat reads, a --uc run and a cluster file read by name beside it, each read once
// from a file or from standard input, on one thread and four: every repeat kept in the lowest
// cluster that lists it, a read that the reference lacks too, the memberships all counted, the
// same figures, summaries and per-cluster table whichever way the run comes in.
TEST_F(ReportCli, RunsThatRepeatReadsScoreTheSameFromAFileOrAPipe) {
    // Four clusters of three reads, so that each figure in the tables below can be worked out by
    // hand.
    writeFile(in("ref.tsv"),
              "1\tA\n2\tA\n3\tA\n4\tB\n5\tB\n6\tB\n7\tC\n8\tC\n9\tC\n10\tD\n11\tD\n12\tD\n");
    // 3, 7, 8 and the outside x and y listed twice, 7, 8 and x last in a lower cluster.
    std::string uc;
    // Each entry is record type, cluster and read. With repeats kept in the lowest cluster, 0
    // holds 1, 4, 8 and x, 1 holds 2, 3, 7 and y, and 2 holds 5 alone. The N records have no
    // cluster number: 10 and 11 are each a cluster of their own, shown in the table under the
    // read's name.
    for (const char* line : {"S\t0\t1", "H\t0\t4", "S\t1\t2", "H\t1\t3", "H\t1\tx", "S\t2\t7",
                             "H\t2\t8", "H\t2\t3", "H\t2\t5", "H\t1\t7", "H\t0\tx", "H\t0\t8",
                             "N\t*\t10", "N\t*\t11", "H\t2\ty", "H\t1\ty"}) {
        const std::vector<std::string> field = tabFields(line);
        // Widens the short entry to the ten columns of a uc record, with the read's name in the
        // ninth.
        uc += field[0] + "\t" + field[1] + "\t5\t*\t*\t*\t*\t*\t" + field[2] + "\t*\n";
    }
    writeFile(in("run.uc"), uc);
    // Reads 4, 3 and 99 are repeated here. Kept in the lowest cluster, they leave 1 4 9, then 2 3
    // 7, then 8 12 99, then 5.
    const std::string clusters = "1 4 9\n2 3 7 4\n8 12 99 3\n99 5\n";
    writeFile(in("run.clusters"), clusters);
    // The reads column counts memberships, 16 here, while the summary line counts the 11 different
    // reads. Lacks is 3 for reads 6, 9 and 12, and extra is 2 for x and y.
    const std::string ucRow =
        "16\t5\t3\t2\t0.263158\t0.375\t0.309278\t-0.0114943\t0.687093\t0.492102\t0.573476\t"
        "0.573476\t-0.0112582\t0.117851\t4\t2";
    // Thirteen memberships of 10 reads, with 6, 10 and 11 lacked. Split is 4 although the table
    // below gives D one partner: its reads 10 and 11 are lacked and count as clusters of their
    // own, so D is in pieces too. Merged is 3, for run clusters 0, 1 and 2, which each have more
    // than one partner.
    const std::string clustersRow =
        "13\t4\t3\t1\t0.3125\t0.384615\t0.344828\t-0.0331492\t0.603759\t0.459864\t0.522078\t"
        "0.522078\t-0.0391851\t0.109109\t4\t3";
    // The columns after the side are cluster, size, best, overlap, partners and lacking. Run
    // cluster 0 with 1, 4, 8 and x has size 4, meets A, B and C in one read each and so has 3
    // partners, and lacks 1 because x is not in the reference. On such a tie best is the first of
    // them, here A.
    const std::string ucDetail =
        "reference\tA\t3\t1\t2\t2\t0\nreference\tB\t3\t0\t1\t2\t1\nreference\tC\t3\t0\t1\t2\t1\n"
        "reference\tD\t3\t10\t1\t2\t1\nrun\t0\t4\tA\t1\t3\t1\nrun\t1\t4\tA\t2\t2\t1\n"
        "run\t2\t1\tB\t1\t1\t0\nrun\t10\t1\tD\t1\t1\t0\nrun\t11\t1\tD\t1\t1\t0\n";
    const std::string clustersDetail =
        "reference\tA\t3\t1\t2\t2\t0\nreference\tB\t3\t0\t1\t2\t1\nreference\tC\t3\t0\t1\t3\t0\n"
        "reference\tD\t3\t2\t1\t1\t2\nrun\t0\t3\tA\t1\t3\t0\nrun\t1\t3\tA\t2\t2\t0\n"
        "run\t2\t3\tC\t1\t2\t1\nrun\t3\t1\tB\t1\t1\t0\n";
    const std::string header = "run\tside\tcluster\tsize\tbest\toverlap\tpartners\tlacking\n";
    const std::string said =
        "clusterscore-report: " + in("ref.tsv") + ": 12 reads in 4 clusters (the reference)\n";
    // Sixteen memberships less 11 reads make 5 repeats. The expected text has this warning for the
    // uc run only; the cluster file repeats reads as well, but its summary comes without one.
    const std::string warned =
        "clusterscore-report: warning: uc: 5 memberships repeat a read already listed; kept, the "
        "scorer counts each of them\n";
    const std::string ucSummary =
        "clusterscore-report: uc: 11 reads in 5 clusters; 2 not in the "
        "reference";
    const std::string lacking = "; lacks 3 of its 12 reads (first: \"6\")\n";
    const std::string clustersSummary = ": 10 reads in 4 clusters; 1 not in the reference";
    // Puts the run's name and a tab before each line. The text must end with a newline: without
    // one, find returns npos, adding 1 wraps it to 0, and the loop would begin again at the start
    // and not end.
    const auto prefixed = [](const std::string& run, const std::string& lines) {
        std::string text;
        for (std::size_t at = 0; at < lines.size();) {
            const std::size_t end = lines.find('\n', at) + 1;
            text += run + "\t" + lines.substr(at, end - at);
            at = end;
        }
        return text;
    };
    const std::string reference = "truth:" + in("ref.tsv");
    for (const std::string threads : {"1", "4"}) {
        SCOPED_TRACE(threads + " threads");
        // The three reports of a round write to this one path, hence --force on them, and each
        // table must be read back before the next report replaces it.
        const std::string detail = in("detail" + threads + ".tsv");
        const ProgramRun files = report({"-t", threads, "--per-cluster", detail, "--force",
                                         reference, "uc=uc:" + in("run.uc"), in("run.clusters")});
        ASSERT_EQ(files.status, 0) << files.err;
        // The header line is cut off, leaving the rows in the order in which the runs were given.
        EXPECT_EQ(files.out.substr(files.out.find('\n') + 1),
                  "uc\t" + ucRow + "\n" + in("run.clusters") + "\t" + clustersRow + "\n");
        EXPECT_EQ(files.err, said + warned + ucSummary + " (first: \"x\")" + lacking +
                                 "clusterscore-report: " + in("run.clusters") + clustersSummary +
                                 " (first: \"99\")" + lacking);
        EXPECT_EQ(slurp(detail),
                  header + prefixed("uc", ucDetail) + prefixed(in("run.clusters"), clustersDetail));

        const ProgramRun ucPiped =
            report({"-t", threads, "--per-cluster", detail, "--force", reference, "uc=uc:-"}, uc);
        ASSERT_EQ(ucPiped.status, 0) << ucPiped.err;
        EXPECT_EQ(ucPiped.out.substr(ucPiped.out.find('\n') + 1), "uc\t" + ucRow + "\n");
        // From a pipe the summary gives the number of outside reads without naming the first. The
        // first lacked read, which belongs to the reference, is named either way.
        EXPECT_EQ(ucPiped.err, said + warned + ucSummary + lacking);
        EXPECT_EQ(slurp(detail), header + prefixed("uc", ucDetail));

        // A bare "-" is read as a cluster file and has no name of its own, so the row, the summary
        // and the table all say "standard input".
        const ProgramRun clustersPiped =
            report({"-t", threads, "--per-cluster", detail, "--force", reference, "-"}, clusters);
        ASSERT_EQ(clustersPiped.status, 0) << clustersPiped.err;
        EXPECT_EQ(clustersPiped.out.substr(clustersPiped.out.find('\n') + 1),
                  "standard input\t" + clustersRow + "\n");
        EXPECT_EQ(clustersPiped.err,
                  said + "clusterscore-report: standard input" + clustersSummary + lacking);
        EXPECT_EQ(slurp(detail), header + prefixed("standard input", clustersDetail));
    }
}

TEST_F(ReportCli, ErrorsLeaveStandardOutputEmpty) {
    writeFile(in("ref.txt"), "1 2 3\n");
    writeFile(in("other.txt"), "7 8\n");
    writeFile(in("empty.txt"), "");
    writeFile(in("bad.txt"), "1 x\n");
    writeFile(in("truth.tsv"), "r1\tA\nr2\tA\n");
    writeFile(in("clu.tsv"), "s1\ts1\ns1\ts2\n");
    // Follows the usage errors, which end with status 2. Errors met in the inputs end with status
    // 1 and come without this hint.
    const std::string tryHelp = "Try 'clusterscore-report --help' for more information.\n";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    // The error text is compared whole, so the order of its lines is pinned too: where the
    // reference could be read, its summary comes before the run's error. In the case with
    // other.txt a first run is scored and summarised before the second fails, yet standard output
    // must stay empty, so no row may be printed until the last run has succeeded.
    const std::vector<Case> cases = {
        {{}, 2, "clusterscore-report: no input given: give REFERENCE RUN...\n" + tryHelp},
        {{in("ref.txt")},
         2,
         "clusterscore-report: no run given: give REFERENCE RUN...\n" + tryHelp},
        {{"-x", in("ref.txt"), in("ref.txt")},
         2,
         "clusterscore-report: unknown option \"-x\"\n" + tryHelp},
        {{"--format", "csv", in("ref.txt"), in("ref.txt")},
         2,
         "clusterscore-report: unknown --format \"csv\" (expected tsv, json or text)\n" + tryHelp},
        {{"-t", "0", in("ref.txt"), in("ref.txt")},
         2,
         "clusterscore-report: --threads takes a number of threads from 1, not \"0\"\n" + tryHelp},
        {{"-", "-"},
         2,
         "clusterscore-report: standard input (\"-\") can be read only once: give \"-\" for one "
         "input at most\n" +
             tryHelp},
        {{"--columns", "1,2", in("ref.txt"), in("ref.txt")},
         2,
         "clusterscore-report: --columns picks the columns of truth tables (truth:, truth-rev:), "
         "and no input is one\n" +
             tryHelp},
        {{in("ref.txt"), in("missing.txt")},
         1,
         "clusterscore-report: " + in("ref.txt") + ": 3 reads in 1 cluster (the reference)\n" +
             "clusterscore-report: " + in("missing.txt") + ": No such file or directory\n"},
        {{in("empty.txt"), in("ref.txt")},
         1,
         "clusterscore-report: " + in("empty.txt") +
             ": holds no reads, so no run can share a read with it (the reference is the first "
             "input)\n"},
        {{in("ref.txt"), in("bad.txt")},
         1,
         "clusterscore-report: " + in("ref.txt") + ": 3 reads in 1 cluster (the reference)\n" +
             "clusterscore-report: " + in("bad.txt") +
             ":1: invalid read identifier \"x\": it has no decimal digits\n"},
        {{in("ref.txt"), in("ref.txt"), in("other.txt")},
         1,
         "clusterscore-report: warning: the reference \"" + in("ref.txt") + "\" and the run \"" +
             in("ref.txt") + "\" are one file: the run is scored against itself\n" +
             "clusterscore-report: " + in("ref.txt") + ": 3 reads in 1 cluster (the reference)\n" +
             "clusterscore-report: " + in("ref.txt") +
             ": 3 reads in 1 cluster; 0 not in the reference; lacks 0 of its 3 reads\n" +
             "clusterscore-report: " + in("other.txt") +
             ": no read in common with the reference, " + in("ref.txt") +
             ": here \"7\", there \"2\"; do both name reads the same way?\n"},
        // Named inputs: the run's first read is named too.
        {{"truth:" + in("truth.tsv"), "mmseqs:" + in("clu.tsv")},
         1,
         "clusterscore-report: " + in("truth.tsv") + ": 2 reads in 1 cluster (the reference)\n" +
             "clusterscore-report: " + in("clu.tsv") + ": no read in common with the reference, " +
             in("truth.tsv") + ": here \"s1\", there \"r1\"; do both name reads the same way?\n"},
    };
    for (const Case& c : cases) {
        // The arguments are joined only to label a failure, as the cases have no names.
        std::string shown;
        for (const std::string& argument : c.arguments)
            shown += argument + " ";
        SCOPED_TRACE(shown);
        const ProgramRun run = report(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(ReportCli, HelpAndVersion) {
    const ProgramRun help = report({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: clusterscore-report [OPTIONS] REFERENCE RUN...\n"));
    // The last phrase is the rule that decides how lacked reads are scored, so the help must keep
    // stating it.
    for (const char* word : {"--columns", "--threads", "--format", "clusters:FILE", "ami",
                             "a reference read that the run lacks is a cluster of its own"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    const ProgramRun version = report({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(test_support::isVersionLine(version.out, "clusterscore-report",
                                            CLUSTERSCORE_VERSION, CLUSTERSCORE_SOURCE_DIR));
}

// Random clusterings, duplicates and odd tokens included: the report's three scores are the
// scorer's text, for cluster files read as they are and for the same reads named in a table.
TEST_F(ReportCli, AgreesWithTheScorerOnRandomClusterings) {
    // The seed is fixed and the draws are taken in a fixed order, so a round that fails will fail
    // again. Adding or moving a draw changes the data of all that follows.
    std::mt19937_64 random(20261222);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const int reads = 1 + static_cast<int>(random() % 60);
        // The generator is captured by reference, so the second call goes on where the first
        // stopped and the two clusterings differ. Both use the same number of reads, which keeps
        // their identifiers in one range.
        const auto clustering = [&](bool odd) {
            const int clusters = 1 + static_cast<int>(random() % 8);
            std::vector<std::string> lines(clusters);
            for (int r = 0; r < reads; ++r) {
                if (random() % 7 == 0) continue;  // a read this side lacks
                // Drawn from 0 to reads + 4 with repeats allowed, so the same read can turn up in
                // several clusters, apart from the deliberate doubling below, and either side can
                // have reads that the other lacks.
                const int id = static_cast<int>(random() % (reads + 5));
                // Appended piece by piece: GCC 12 warns, wrongly, of overlapping copies where a
                // literal is prefixed to a string.
                std::string token;
                // Other spellings of the same identifier: read 5 can appear as "+5", "005" or
                // "+005". The && stops at odd, so the plain clustering uses up no random numbers
                // here.
                if (odd && random() % 9 == 0) token += '+';
                if (odd && random() % 11 == 0) token += "00";
                token += std::to_string(id);
                std::string& line = lines[random() % clusters];
                if (!line.empty()) line += ' ';
                line += token;
                if (random() % 13 == 0) {  // listed twice
                    line += ' ';
                    line += std::to_string(id);
                }
            }
            std::string text;
            // Clusters that received no read are written as empty lines, so these are tested as
            // well.
            for (const std::string& line : lines)
                text += line + "\n";
            return text;
        };
        // Only the run gets the odd spellings; the reference is written plainly.
        writeFile(in("a.txt"), clustering(false));
        writeFile(in("b.txt"), clustering(true));
        const std::string expected = runProgram({kScore, in("a.txt"), in("b.txt")}).out;
        const ProgramRun direct = report({in("a.txt"), in("b.txt")});
        if (expected.empty()) {  // the scorer refused the reference: the report too
            EXPECT_NE(direct.status, 0);
            continue;
        }
        // The scorer gave scores but the report did not. That is accepted with status 1 only, so a
        // usage error or a crash still fails the test.
        if (direct.status != 0) {
            // An empty reference or no read in common: the report's errors.
            EXPECT_EQ(direct.status, 1) << direct.err;
            continue;
        }
        EXPECT_EQ(scorerTextOf(rowsOf(direct.out).at(0)), expected) << direct.err;
        // The same run as a truth table of its identifiers' text, beside the cluster file.
        std::string table;
        std::istringstream lines(slurp(in("b.txt")));
        int cluster = 0;
        // Counts empty lines too, so each label carries the number of its line; the scores depend
        // only on which reads share a label.
        for (std::string line; std::getline(lines, line); ++cluster) {
            std::istringstream tokens(line);
            // stoul reads in base ten and accepts a leading plus and zeros, so "+005" becomes the
            // name "5", the text by which the report knows that read in the cluster file.
            for (std::string token; tokens >> token;)
                table += std::to_string(std::stoul(token)) + "\tc" + std::to_string(cluster) + "\n";
        }
        writeFile(in("b.tsv"), table);
        // Here "uc" is merely the name given to the run; the format is the truth table after the
        // equals sign.
        const ProgramRun named = report({in("a.txt"), "uc=truth:" + in("b.tsv")});
        if (named.status == 0) {
            EXPECT_EQ(scorerTextOf(rowsOf(named.out).at(0)), expected) << named.err;
        } else {
            // A truth table may list a read once only, while a cluster file may repeat it. Rounds
            // whose run repeats a read therefore end here, and no other error is accepted.
            EXPECT_NE(named.err.find("listed twice"), std::string::npos) << named.err;
        }
    }
}

}  // namespace
}  // namespace clusterscore
