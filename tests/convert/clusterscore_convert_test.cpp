// End-to-end: the built clusterscore-convert on the fixture files in fixtures/convert, its
// outputs read back, and scored by the built clusterscore.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/run_binary.hpp"
#include "support/test_folder.hpp"
#include "support/version_line.hpp"

namespace clusterscore {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::runProgram;
using test_support::slurp;
using test_support::writeFile;

// CONVERT_BINARY and CLUSTERSCORE_BINARY are macros that must reach the compiler as string
// constants. Both programs run as separate processes, so the tests judge exit status, printed text
// and files, not internal calls.
const std::string kConvert = CONVERT_BINARY;
const std::string kScore = CLUSTERSCORE_BINARY;
// FIXTURE_DIR has to expand to a string literal: it is joined to "/convert" by the compiler's
// concatenation of adjacent literals, which fails for a variable.
const std::string kFixtures = FIXTURE_DIR "/convert";

std::string fixture(const std::string& name) {
    return kFixtures + "/" + name;
}

// Paths from in() lie in the test's own folder, so the tests put their inputs and output folders
// there, while the files named by fixture() are shared and are only read.
class ConvertCli : public test_support::TestFolder {
  protected:
    // The arguments are taken by value because the program's path is inserted in front of them;
    // the caller's list stays as it was and can be used again. A test that feeds standard input or
    // starts the program through a shell calls runProgram directly.
    ProgramRun convert(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), kConvert);
        return runProgram(arguments);
    }

    // Gzips `source` into the test directory with the system's gzip.
    std::string gzipped(const std::string& source, const std::string& name) const {
        const std::string target = in(name);
        writeFile(target, "");
        // With -c, gzip writes to standard output and leaves `source` in place, which matters
        // because fixtures are passed here directly. The second argument of runProgram is the
        // standard input and the third is the file that receives the output.
        const ProgramRun run = runProgram({"/bin/gzip", "-c", source}, "", target);
        // This is an EXPECT because gtest's ASSERT macros return without a value and so compile
        // only in functions that return void. After a failure the path is still returned, and the
        // caller goes on with whatever gzip wrote.
        EXPECT_EQ(run.status, 0) << run.err;
        return target;
    }
};

// Each line is a number from 0, a tab and a name. These numbers hold when truth.tsv is the first
// input, since reads are numbered as they are first met; a call with --reads fq numbers the same
// names differently.
const std::string kReadIdsInOrderOfAppearance =
    "0\tread_01\n1\tread_02\n2\tread_03\n3\tread_04\n4\tread_05\n5\tread_06\n6\tread_07\n"
    "7\tread_08\n8\tread_09\n9\tread_10\n";

// What a call of tool outputs alone says after its summaries.
const std::string kFreshNumberingWarning =
    "clusterscore-convert: warning: no truth table, --read-ids or --reads in this call: the "
    "identifiers of its files are numbered afresh and agree with no other call's; convert the "
    "truth in the same call, or give --read-ids with the read_ids.tsv of the call that converted "
    "it\n";

// One call takes five inputs, and truth.tsv, being first, fixes the numbers that the other four
// must reuse. Expected clusters below are therefore written in its numbering, whatever order the
// other files list their reads in.
TEST_F(ConvertCli, EveryFormatInOneCallSharesIdentifiers) {
    const ProgramRun run =
        convert({"--out-dir", in("out"), "truth:" + fixture("truth.tsv"),
                 "truth-rev:" + fixture("truth_rev.tsv"), "cdhit:" + fixture("run.clstr"),
                 "uc:" + fixture("run.uc"), "mmseqs:" + fixture("clu.tsv")});
    // A fatal check, because the lines after it read output files that a failed call would not
    // have made.
    ASSERT_EQ(run.status, 0) << run.err;
    // Summaries go to standard error, so standard output stays empty even when the call succeeds.
    EXPECT_EQ(run.out, "");
    // one line per input; the first input is the reference the others are checked against
    const std::string against = "; 0 not in the reference; lacks ";
    // The whole text is compared, so the order of the inputs is checked as well as the counts. A
    // file that lacks reads names the first one missing: clu.tsv has 9 of the 10, and the absent
    // one is read_10.
    EXPECT_EQ(run.err, "clusterscore-convert: " + fixture("truth.tsv") +
                           ": 10 reads in 3 clusters (the reference)\n"
                           "clusterscore-convert: " +
                           fixture("truth_rev.tsv") + ": 10 reads in 3 clusters" + against +
                           "0 of its 10 reads\n"
                           "clusterscore-convert: " +
                           fixture("run.clstr") + ": 10 reads in 3 clusters" + against +
                           "0 of its 10 reads\n"
                           "clusterscore-convert: " +
                           fixture("run.uc") + ": 10 reads in 5 clusters" + against +
                           "0 of its 10 reads\n"
                           "clusterscore-convert: " +
                           fixture("clu.tsv") + ": 9 reads in 3 clusters" + against +
                           "1 of its 10 reads (first: \"read_10\")\n");
    const fs::path out = in("out");
    EXPECT_EQ(slurp(out / "read_ids.tsv"), kReadIdsInOrderOfAppearance);
    EXPECT_EQ(slurp(out / "truth.tsv.clusters"), "0 1 2 3\n4 5 6\n7 8 9\n");
    // The order of clusters and of members is the input's own, while the numbers come from
    // truth.tsv. Numbering this file afresh would have made its first cluster "0 1 2" instead of
    // "9 8 7".
    EXPECT_EQ(slurp(out / "truth_rev.tsv.clusters"), "9 8 7\n4 5 6\n0 1 2 3\n");
    // read_03's name is cut at its first space; the CD-HIT order of members is kept
    EXPECT_EQ(slurp(out / "run.clstr.clusters"), "0 1 2\n4 3 5 6\n7 8 9\n");
    // every N record is a cluster of its own; C records add nothing
    EXPECT_EQ(slurp(out / "run.uc.clusters"), "0 1 2 3\n4 5\n6\n7 8\n9\n");
    // The clusters hold 2 + 3 + 4 = 9 numbers. Number 9 is absent because read_10 is not in this
    // file, although read_ids.tsv still lists it.
    EXPECT_EQ(slurp(out / "clu.tsv.clusters"), "0 1\n2 3 4\n5 6 7 8\n");
}

// The output folder is the test folder itself, which already exists, so the cluster files land
// directly in it and are found below by their base names.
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
    // The truth goes first on the scorer's command line because the two measures are not
    // symmetric: run.uc scores 0.8 and 1. The text is compared exactly, rounding included, so
    // 12/19 must print as 0.631579.
    for (const auto& [name, report] : cases) {
        SCOPED_TRACE(name);
        const ProgramRun score =
            runProgram({kScore, in("truth.tsv.clusters"), in(name + ".clusters")});
        EXPECT_EQ(score.status, 0) << score.err;
        EXPECT_EQ(score.out, report);
    }
}

// Two calls write into different folders and share nothing but the reads file. Their numbers agree
// because each takes them from the position of a read in that file, not from the order in its own
// input.
TEST_F(ConvertCli, AReadsFileMakesSeparateCallsAgree) {
    const std::string reads = gzipped(fixture("reads.fq"), "reads.fq.gz");
    const std::string clu = gzipped(fixture("clu.tsv"), "clu.tsv.gz");
    // The first element spells out its tuple type so that the type of the list can be deduced; the
    // second, in bare braces, is converted to it. The truth is given plain and the run gzipped, so
    // both ways of reading are used with the same gzipped reads file.
    for (const auto& [dir, input, summary] :
         {std::tuple<std::string, std::string, std::string>{
              "a", "truth:" + fixture("truth.tsv"),
              fixture("truth.tsv") + ": 10 reads in 3 clusters; 0 not in the reference; lacks 0 "
                                     "of its 10 reads"},
          {"b", "mmseqs:" + clu,
           clu + ": 9 reads in 3 clusters; 0 not in the reference; lacks 1 of its 10 reads "
                 "(first: \"read_10\")"}}) {
        const ProgramRun run = convert({"--reads", reads, "--out-dir=" + in(dir), input});
        ASSERT_EQ(run.status, 0) << run.err;
        // With --reads the reads file is the reference, so the truth table is checked against it
        // too and gets the "not in the reference" and "lacks" counts that a first input would not
        // get.
        EXPECT_EQ(run.err, "clusterscore-convert: " + reads +
                               ": 10 reads (the reference)\nclusterscore-convert: " + summary +
                               "\n");
    }
    // identifiers are positions in the FASTQ file, which lists the reads from read_10 down
    const std::string readIds =
        "0\tread_10\n1\tread_09\n2\tread_08\n3\tread_07\n4\tread_06\n5\tread_05\n6\tread_04\n"
        "7\tread_03\n8\tread_02\n9\tread_01\n";
    // Both folders list all ten reads, although the second call's input lacks read_10. Leaving it
    // out there would shift the other numbers by one and the two calls would no longer agree.
    EXPECT_EQ(slurp(in("a/read_ids.tsv")), readIds);
    EXPECT_EQ(slurp(in("b/read_ids.tsv")), readIds);
    // Number and name run in opposite directions here: read_01 is 9 and read_10 is 0, so the
    // truth's first cluster, read_01 to read_04, becomes "9 8 7 6".
    EXPECT_EQ(slurp(in("a/truth.tsv.clusters")), "9 8 7 6\n5 4 3\n2 1 0\n");
    EXPECT_EQ(slurp(in("b/clu.tsv.clusters")), "9 8\n7 6 5\n4 3 2 1\n");
    // The scores equal those of clu.tsv converted together with the truth in one call: a different
    // numbering must not change a score as long as both files use the same one.
    const ProgramRun score =
        runProgram({kScore, in("a/truth.tsv.clusters"), in("b/clu.tsv.clusters")});
    EXPECT_EQ(score.out, "Sensitivity 0.6\nPrecision 0.666667\nF-measure 0.631579\n");
}

// Gzip files joined end to end form one valid gzip file whose contents are the parts in order. A
// reader that stopped at the end of the first part would return five reads without any error,
// which is what this test would catch.
TEST_F(ConvertCli, ReadsMultiMemberGzipFromAPipe) {
    const std::string truth = slurp(fixture("truth.tsv"));
    // The cut falls at the start of read_06's line, inside the cluster of read_05, read_06 and
    // read_07. The expected line "4 5 6" therefore needs data from both parts.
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
    // Without a list of the real names, a cut can only be suspected from the lengths, so the call
    // warns and still succeeds. "m54006_180402_01234" has 6 + 1 + 6 + 1 + 5 = 19 characters.
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.err, "clusterscore-convert: warning: " + fixture("cut_names.clstr") +
                              ": 3 of 3 read names are exactly 19 characters long and none is "
                              "longer: CD-HIT may have cut them short; rerun CD-HIT with -d 0 "
                              "to keep whole names, or check them against read_ids.tsv\n"
                              "clusterscore-convert: " +
                              fixture("cut_names.clstr") +
                              ": 3 reads in 2 clusters (the reference)\n" + kFreshNumberingWarning);
    EXPECT_EQ(slurp(in("out/cut_names.clstr.clusters")), "0 1\n2\n");

    // The whole names in this reads file are longer than 19 characters: the first 19 of
    // "m54006_180402_012345/ccs" are "m54006_180402_01234", the name that the cluster file holds.
    // Looked up as it stands, that name is not found.
    writeFile(in("reads.fa"), ">m54006_180402_012345/ccs\nACGT\n>m54006_180402_012350/ccs\nA\n");
    const ProgramRun failed =
        convert({"-o", in("out2"), "-r", in("reads.fa"), "cdhit:" + fixture("cut_names.clstr")});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "clusterscore-convert: " + in("reads.fa") +
                              ": 2 reads (the reference)\n"
                              "clusterscore-convert: " +
                              fixture("cut_names.clstr") +
                              ":2: read \"m54006_180402_01234\" is not in the reads file " +
                              in("reads.fa") +
                              "; CD-HIT cuts names at 19 characters unless run with -d 0: rerun "
                              "it with -d 0\n");
    EXPECT_FALSE(fs::exists(in("out2"))) << "nothing is written after an error";
}

// Cases refused for their command line end with status 2 and the hint to try --help; cases that
// fail on an input end with status 1 and without the hint.
TEST_F(ConvertCli, UsageAndInputErrors) {
    // The next files set up two clashes. The output for x.tsv would be x.tsv.clusters, which is
    // also given as an input, and sub/x.tsv has the same base name as x.tsv, so both would write
    // one output.
    writeFile(in("x.tsv"), "r1\tA\n");
    writeFile(in("x.tsv.clusters"), "r2\tA\n");
    fs::create_directories(in("sub"));
    writeFile(in("sub/x.tsv"), "r3\tA\n");
    writeFile(in("control.tsv"), "r1\tr1\n\x1b]0;title\x07\tB\tC\n");
    // The first 40 bytes keep the two bytes by which gzip data is recognised, so the file is taken
    // as gzip and fails while it is unpacked, not as a malformed text table.
    writeFile(in("truncated.gz"), slurp(gzipped(fixture("truth.tsv"), "t.gz")).substr(0, 40));
    writeFile(in("empty.tsv"), "");
    // This text follows the path of the file at fault, and two cases share it: an empty first
    // input and an empty --read-ids file are refused in the same words.
    const std::string kEmptyReference =
        ": holds no reads, so no input can share a read with it (the reference is the first "
        "input, or the --reads or --read-ids file)\n";
    const std::string tryHelp = "Try 'clusterscore-convert --help' for more information.\n";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    // Names such as "a" and "d" belong to files that are never created. Those cases are refused
    // from the command line alone, so a check that opened files first would give another message
    // and fail here.
    const Case cases[] = {
        {{}, 2, "clusterscore-convert: no input given\n" + tryHelp},
        {{fixture("truth.tsv")},
         2,
         "clusterscore-convert: input \"" + fixture("truth.tsv") +
             "\" has no format: write FORMAT:FILE, e.g. cdhit:run.clstr\n" + tryHelp},
        {{"clstr:a"},
         2,
         "clusterscore-convert: unknown format \"clstr\" (expected cdhit, uc, mmseqs, truth or "
         "truth-rev): did you mean cdhit:? (CD-HIT .clstr output)\n" +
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
             "\": give inputs with different base names, or name them (NAME=FORMAT:FILE)\n" +
             tryHelp},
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
         "clusterscore-convert: " + fixture("truth.tsv") +
             ": 10 reads in 3 clusters (the reference)\n"
             "clusterscore-convert: " +
             fixture("bad_truth.tsv") +
             ":3: expected 2 or more tab-separated columns, found 1 in \"read_03\"\n"},
        {{"-o", in("o"), "mmseqs:" + in("control.tsv")},
         1,
         "clusterscore-convert: " + in("control.tsv") +
             ":2: expected 2 tab-separated columns, found 3 in \"\\x1b]0;title\\x07\\tB\\tC\"\n"},
        {{"-o", in("o"), "truth:" + in("truncated.gz")},
         1,
         "clusterscore-convert: " + in("truncated.gz") + ": corrupt or truncated gzip data\n"},
        // an empty reference shares no read with anything
        {{"-o", in("o"), "truth:" + in("empty.tsv"), "mmseqs:" + fixture("clu.tsv")},
         1,
         "clusterscore-convert: " + in("empty.tsv") + kEmptyReference},
        {{"-o", in("o"), "-i", in("empty.tsv"), "mmseqs:" + fixture("clu.tsv")},
         1,
         "clusterscore-convert: " + in("empty.tsv") + kEmptyReference},
    };
    for (const Case& c : cases) {
        // The arguments are joined for the trace instead of showing the last one, as other tests
        // do, because the first case has none and back() on an empty vector is undefined.
        std::string shown;
        for (const std::string& argument : c.arguments)
            shown += argument + " ";
        SCOPED_TRACE(shown);
        const ProgramRun run = convert(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
    // One check after the loop serves each case that writes to this folder, since nothing removes
    // it in between: a folder left by an earlier case would still be there.
    EXPECT_FALSE(fs::exists(in("o"))) << "nothing is written after an error";
}

// The truth is {0 1 2 3}, {4 5 6}, {7 8 9} and the run {0 1}, {2 3 4}, {5 6 7 8}. Each truth
// cluster finds 2 reads at best, 6 in all, over 9 listed reads plus 1 missing: 0.6. Each run
// cluster also keeps 2, so precision is 6/9.
const std::string kScoreOfClu = "Sensitivity 0.6\nPrecision 0.666667\nF-measure 0.631579\n";
// This run differs from the truth in one read: number 3 stands with 4, 5 and 6. That costs one
// read in both directions, 9 of 10 each way.
const std::string kScoreOfClstr = "Sensitivity 0.9\nPrecision 0.9\nF-measure 0.9\n";
// This run splits the truth's clusters but never mixes them, so precision stays 1 while the
// smaller pieces lower sensitivity: 4 + 2 + 2 of 10.
const std::string kScoreOfUc = "Sensitivity 0.8\nPrecision 1\nF-measure 0.888889\n";
// The three bytes are U+FEFF in UTF-8, which some editors and spreadsheets put at the start of a
// text file.
const std::string kByteOrderMark = "\xef\xbb\xbf";

// Every line's read names (tab-separated columns `columns`, counted from 0) given a suffix.
std::string withSuffix(const std::string& text, const std::string& suffix,
                       const std::vector<std::size_t>& columns) {
    // The text is taken apart and rebuilt line by line, so each line of the result ends in a
    // newline even if the last one of the input did not.
    std::istringstream lines(text);
    std::string result;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        // An empty field between two tabs is kept, but std::getline yields nothing after a tab
        // that ends the line, so such a last empty field would be lost. An empty line gives no
        // fields and comes out empty again.
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        for (const std::size_t c : columns) {
            // The bounds check lets short lines pass unchanged. The prefix check leaves alone what
            // is not a read name, such as the "*" that UC records carry in place of a target.
            if (c < fields.size() && fields[c].starts_with("read_")) fields[c] += suffix;
        }
        for (std::size_t i = 0; i < fields.size(); ++i)
            result += (i > 0 ? "\t" : "") + fields[i];
        result += "\n";
    }
    return result;
}

// What users hold in place of the fixtures: a header line, a byte-order mark. Each case still
// gives the score of the plain files, and says on standard error what it skipped.
TEST_F(ConvertCli, HeaderLinesAndByteOrderMarksKeepTheScore) {
    // The two headers differ in what it takes to skip them: "read" and "gene" are recognised
    // without an option, while the free text of sheet.tsv is paired below with --header.
    writeFile(in("header.tsv"), "read\tgene\n" + slurp(fixture("truth.tsv")));
    writeFile(in("sheet.tsv"), "sample sheet v2\tbatch 7\n" + slurp(fixture("truth.tsv")));
    for (const char* name : {"truth.tsv", "clu.tsv", "run.clstr", "run.uc", "reads.fq"})
        writeFile(in(std::string("bom_") + name), kByteOrderMark + slurp(fixture(name)));
    // The mark stands directly before the first ">", so a reader that kept it would not see a
    // FASTA header at the start of the file. The names run upwards here and downwards in reads.fq;
    // the numbering changes with that, the score does not.
    writeFile(in("bom_reads.fa"),
              kByteOrderMark +
                  ">read_01\nA\n>read_02\nA\n>read_03\nA\n"
                  ">read_04\nA\n>read_05\nA\n>read_06\nA\n>read_07\nA\n>read_08\nA\n"
                  ">read_09\nA\n>read_10\nA\n");
    // The tab inside the quoted header appears as a backslash and a "t", so the expected text
    // needs an escaped backslash where the file has a real tab.
    const std::string headerNote = "clusterscore-convert: " + in("header.tsv") +
                                   ":1: skipped as a header: \"read\\tgene\" (--no-header reads "
                                   "it as data)\n";
    struct Case {
        std::vector<std::string> arguments;  // the truth's output first, then the run's
        std::string report;
        std::string noteOnStandardError;
    };
    const Case cases[] = {
        {{"truth:" + in("header.tsv"), "mmseqs:" + fixture("clu.tsv")}, kScoreOfClu, headerNote},
        {{"--header", "truth:" + in("sheet.tsv"), "mmseqs:" + fixture("clu.tsv")},
         kScoreOfClu,
         ":1: skipped as a header: \"sample sheet v2\\tbatch 7\""},
        {{"truth:" + in("bom_truth.tsv"), "mmseqs:" + in("bom_clu.tsv")}, kScoreOfClu, ""},
        {{"truth:" + in("bom_truth.tsv"), "cdhit:" + in("bom_run.clstr")}, kScoreOfClstr, ""},
        {{"truth:" + in("bom_truth.tsv"), "uc:" + in("bom_run.uc")}, kScoreOfUc, ""},
        {{"-r", in("bom_reads.fq"), "truth:" + fixture("truth.tsv"),
          "mmseqs:" + fixture("clu.tsv")},
         kScoreOfClu,
         ""},
        {{"-r", in("bom_reads.fa"), "truth:" + in("bom_truth.tsv"), "uc:" + fixture("run.uc")},
         kScoreOfUc,
         ""},
    };
    int round = 0;
    for (const Case& c : cases) {
        // Each case gets a folder of its own. A read_ids.tsv left by the case before would be
        // found there and continued, which would change both the numbering and the messages.
        const std::string dir = in("out" + std::to_string(round++));
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), {"-o", dir});
        SCOPED_TRACE(arguments.back());
        const ProgramRun run = convert(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(c.noteOnStandardError), std::string::npos) << run.err;
        // Skipping a header is reported as a note, not as a warning, so the word must not appear.
        // This also shows that none of these files sets off one of the converter's warnings.
        EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
        std::vector<std::string> outputs;
        for (const std::string& argument : c.arguments) {
            // Inputs are told from options and their values by the colon in FORMAT:FILE. This
            // works as long as no option value in the table, and no part of the test folder's
            // path, contains a colon.
            if (argument.find(':') == std::string::npos) continue;
            // The base name is taken from the whole argument: in "truth:/tmp/x/bom_truth.tsv" the
            // format goes away with the folders, because it stands before the last slash. A
            // relative path without a slash would keep its "truth:".
            outputs.push_back(dir + "/" + fs::path(argument).filename().string() + ".clusters");
        }
        // The scoring below uses outputs[0] as the truth and outputs[1] as the run, so each case
        // has to hold exactly two inputs, in that order.
        ASSERT_EQ(outputs.size(), 2u);
        EXPECT_EQ(runProgram({kScore, outputs[0], outputs[1]}).out, c.report);
    }
    // and --no-header keeps a header-like first line as a read
    const ProgramRun kept = convert({"--no-header", "-o", in("kept"), "truth:" + in("header.tsv")});
    // Read as data, the header adds a read called "read" with the label "gene": 10 + 1 reads and 3
    // + 1 clusters.
    EXPECT_EQ(kept.err, "clusterscore-convert: " + in("header.tsv") +
                            ": 11 reads in 4 clusters (the reference)\n");
}

// Names that differ between the files (a suffix from dereplication, a mate number) share no
// read with the truth: an error that shows one name of each side, and nothing is written.
TEST_F(ConvertCli, NamesThatDifferAreAnErrorShowingBothSides) {
    // The column numbers count from 0. UC records name the query in column 8 and the target in
    // column 9, MMseqs2 tables hold names in both columns, and in a truth table the second column
    // is the label and must stay as it is.
    writeFile(in("sized.uc"), withSuffix(slurp(fixture("run.uc")), ";size=1", {8, 9}));
    writeFile(in("mates.tsv"), withSuffix(slurp(fixture("clu.tsv")), "/1", {0, 1}));
    writeFile(in("derep.tsv"), withSuffix(slurp(fixture("truth.tsv")), ";size=3", {0}));
    // Here the mate number is not at the end of the name until the size is gone:
    // "read_01/2;size=12;" becomes "read_01/2" and then "read_01". Both options are needed, and
    // the size has to be dropped first.
    writeFile(in("both.tsv"), withSuffix(slurp(fixture("clu.tsv")), "/2;size=12;", {0, 1}));
    // Neither option removes this suffix, so the error must show the two names without suggesting
    // one.
    writeFile(in("other.tsv"), withSuffix(slurp(fixture("clu.tsv")), "_x", {0, 1}));
    const std::string sizeHint = " --drop-size drops a trailing \";size=N\"";
    const std::string mateHint = " --drop-mate drops a trailing \"/1\" or \"/2\"";
    // `here` is the name from the run and `there` the one from the truth, as the message orders
    // them. The suffix may be on either side: in the case of derep.tsv it is the truth that
    // carries it.
    struct Case {
        std::string truth;
        std::string run;
        std::string here;
        std::string there;
        std::string hint;
        std::vector<std::string> dropping;  // the options that make it the plain fixture's
        std::string plain;                  // the fixture that the run is, its suffixes dropped
    };
    const Case cases[] = {
        {fixture("truth.tsv"),
         "uc:" + in("sized.uc"),
         "read_01;size=1",
         "read_01",
         sizeHint,
         {"--drop-size"},
         "uc:" + fixture("run.uc")},
        {fixture("truth.tsv"),
         "mmseqs:" + in("mates.tsv"),
         "read_01/1",
         "read_01",
         mateHint,
         {"--drop-mate"},
         "mmseqs:" + fixture("clu.tsv")},
        {in("derep.tsv"),
         "mmseqs:" + fixture("clu.tsv"),
         "read_01",
         "read_01;size=3",
         sizeHint,
         {"--drop-size"},
         ""},
        {fixture("truth.tsv"),
         "mmseqs:" + in("both.tsv"),
         "read_01/2;size=12;",
         "read_01",
         sizeHint + "," + mateHint,
         {"--drop-size", "--drop-mate"},
         "mmseqs:" + fixture("clu.tsv")},
        {fixture("truth.tsv"), "mmseqs:" + in("other.tsv"), "read_01_x", "read_01", "", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        const ProgramRun run = convert({"-o", in("o"), "truth:" + c.truth, c.run});
        EXPECT_EQ(run.status, 1);
        // The message names the file without its format, so everything up to the first colon is
        // cut off.
        const std::string path = c.run.substr(c.run.find(':') + 1);
        EXPECT_EQ(run.err, "clusterscore-convert: " + c.truth +
                               ": 10 reads in 3 clusters (the reference)\n"
                               "clusterscore-convert: " +
                               path + ": no read in common with the reference, " + c.truth +
                               ": here \"" + c.here + "\", there \"" + c.there +
                               "\"; do both name reads the same way?" + c.hint + "\n");
        EXPECT_FALSE(fs::exists(in("o"))) << "nothing is written";
        // A case without a plain counterpart ends here, after its error message has been checked;
        // the others go on to prove that the suggested options work.
        if (c.plain.empty()) continue;
        // The options the hint names make the run the fixture it was made from.
        std::vector<std::string> dropped = c.dropping;
        // The same truth and run are converted again with the suggested options in front. Nothing
        // else changes, so a success can be put down to those options.
        dropped.insert(dropped.end(), {"-o", in("d"), "truth:" + c.truth, c.run});
        const ProgramRun fixed = convert(dropped);
        ASSERT_EQ(fixed.status, 0) << fixed.err;
        const ProgramRun plain = convert({"-o", in("p"), "truth:" + c.truth, c.plain});
        ASSERT_EQ(plain.status, 0) << plain.err;
        const std::string name = fs::path(path).filename().string() + ".clusters";
        const std::string plainName =
            fs::path(c.plain.substr(c.plain.find(':') + 1)).filename().string() + ".clusters";
        // The two files have different names, such as sized.uc.clusters and run.uc.clusters, but
        // must agree byte for byte. The comparison of read_ids.tsv then shows that the names were
        // stored without their suffixes too.
        EXPECT_EQ(slurp(in("d/" + name)), slurp(in("p/" + plainName)));
        EXPECT_EQ(slurp(in("d/read_ids.tsv")), slurp(in("p/read_ids.tsv")));
        // Both folders are used again by the next case, and "p" once more after the loop. If they
        // stayed, the next call would continue the read_ids.tsv in them instead of numbering
        // afresh.
        fs::remove_all(in("d"));
        fs::remove_all(in("p"));
    }
    // With a reads file, a name it lacks is an error at once.
    const ProgramRun fixed =
        convert({"-o", in("o"), "-r", fixture("reads.fq"), "uc:" + in("sized.uc")});
    EXPECT_EQ(fixed.status, 1);
    // A reads file is a complete list, so the first name it lacks is reported with its line.
    // Without one, the error is that no read is shared and names no line.
    EXPECT_NE(fixed.err.find(":1: read \"read_01;size=1\" is not in the reads file"),
              std::string::npos)
        << fixed.err;
    // The reads file's names lose the suffixes too.
    std::string sizedReads = slurp(fixture("reads.fq"));
    // The size goes before " length=", where the read's name ends. The step of 15 is the 7
    // characters inserted plus the 8 matched: for a match at 8 the text moves to 15 and the search
    // resumes at 23, so the same match is not found again for ever.
    for (std::size_t at = 0; (at = sizedReads.find(" length=", at)) != std::string::npos; at += 15)
        sizedReads.insert(at, ";size=4");
    writeFile(in("sized.fq"), sizedReads);
    const ProgramRun sized =
        convert({"--drop-size", "-o", in("s"), "-r", in("sized.fq"), "uc:" + in("sized.uc")});
    ASSERT_EQ(sized.status, 0) << sized.err;
    const ProgramRun plain =
        convert({"-o", in("p"), "-r", fixture("reads.fq"), "uc:" + fixture("run.uc")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // Both sides carried a size, 4 in the reads file and 1 in the run. They match because the
    // whole suffix is dropped on both sides, whatever its number.
    EXPECT_EQ(slurp(in("s/read_ids.tsv")), slurp(in("p/read_ids.tsv")));
    EXPECT_EQ(slurp(in("s/sized.uc.clusters")), slurp(in("p/run.uc.clusters")));
}

// Separate calls agree through the first call's read_ids.tsv: given with --read-ids, or found
// in the output folder that both calls write to.
TEST_F(ConvertCli, SeparateCallsAgreeThroughReadIds) {
    const ProgramRun truth = convert({"-o", in("a"), "truth:" + fixture("truth.tsv")});
    ASSERT_EQ(truth.status, 0) << truth.err;
    // The numbering is kept in memory because a later call writes into this same folder; it is the
    // yardstick for both ways of continuing it.
    const std::string earlier = slurp(in("a/read_ids.tsv"));

    // reads in another order, and one that the truth lacks
    writeFile(in("later.tsv"),
              "read_10\tread_10\nread_10\tread_09\nread_11\tread_11\n"
              "read_03\tread_03\nread_03\tread_04\nread_03\tread_05\n");
    const ProgramRun run =
        convert({"-o", in("b"), "--read-ids", in("a/read_ids.tsv"), "mmseqs:" + in("later.tsv")});
    ASSERT_EQ(run.status, 0) << run.err;
    // Reads 03, 04, 05, 09 and 10 are known and read_11 is new, which makes the 6 reads. Of the
    // reference's ten, 01, 02, 06, 07 and 08 do not occur, hence "lacks 5".
    EXPECT_EQ(run.err, "clusterscore-convert: " + in("a/read_ids.tsv") +
                           ": 10 reads numbered by an earlier call (the reference); new reads are "
                           "numbered after them\n"
                           "clusterscore-convert: " +
                           in("later.tsv") +
                           ": 6 reads in 3 clusters; 1 not in the reference (first: "
                           "\"read_11\"); lacks 5 of its 10 reads (first: \"read_01\")\n");
    // Known reads keep their earlier numbers, so read_10 is 9 and read_09 is 8. The new read_11
    // gets 10, the first number after the ten in use, although it comes before read_03 in the
    // file.
    EXPECT_EQ(slurp(in("b/later.tsv.clusters")), "9 8\n10\n2 3 4\n");
    EXPECT_EQ(slurp(in("b/read_ids.tsv")), earlier + "10\tread_11\n");
    // a read_ids.tsv that an editor saved with a byte-order mark numbers the same
    writeFile(in("bom_ids.tsv"), kByteOrderMark + earlier);
    ASSERT_EQ(convert({"-o", in("c"), "-i", in("bom_ids.tsv"), "mmseqs:" + in("later.tsv")}).status,
              0);
    // If the mark were taken as part of the first line, the number 0 in it could not be read as
    // one. The clusters must be the same as with the unmarked file.
    EXPECT_EQ(slurp(in("c/later.tsv.clusters")), "9 8\n10\n2 3 4\n");
    // best overlaps 2 (taxon_A) + 1 (taxon_B) + 2 (taxon_C) of 6 listed + 5 missing; the run's
    // clusters 2 + 0 + 2 of 6; F = 2(5/11)(2/3)/(5/11 + 2/3)
    EXPECT_EQ(runProgram({kScore, in("a/truth.tsv.clusters"), in("b/later.tsv.clusters")}).out,
              "Sensitivity 0.454545\nPrecision 0.666667\nF-measure 0.540541\n");

    // the same folder: the earlier numbering is found there and extended
    const ProgramRun same = convert({"-o", in("a"), "mmseqs:" + fixture("clu.tsv")});
    ASSERT_EQ(same.status, 0) << same.err;
    // No option names the file here. The first line of the output shows that the call found
    // read_ids.tsv in its output folder and took it as the reference.
    EXPECT_TRUE(same.err.starts_with("clusterscore-convert: " + in("a/read_ids.tsv") +
                                     ": 10 reads numbered by an earlier call"))
        << same.err;
    // The file is unchanged because the nine reads of clu.tsv are all among the ten already
    // numbered. A fresh numbering from clu.tsv alone would have left out read_10.
    EXPECT_EQ(slurp(in("a/read_ids.tsv")), earlier);
    // truth.tsv.clusters is still the file written by the first call: a later call into the folder
    // adds its own output and leaves the others in place.
    EXPECT_EQ(runProgram({kScore, in("a/truth.tsv.clusters"), in("a/clu.tsv.clusters")}).out,
              kScoreOfClu);
}

TEST_F(ConvertCli, StandardInputAndPipesNameTheirOutputs) {
    const std::string truth = slurp(fixture("truth.tsv"));
    const ProgramRun dash =
        runProgram({kConvert, "-o", in("o"), "truth:-", "mmseqs:" + fixture("clu.tsv")}, truth);
    ASSERT_EQ(dash.status, 0) << dash.err;
    // "-" has no file name of its own, so the messages call it "standard input" and its output is
    // stdin.clusters.
    EXPECT_TRUE(dash.err.starts_with(
        "clusterscore-convert: standard input: 10 reads in 3 clusters (the reference)\n"))
        << dash.err;
    EXPECT_EQ(runProgram({kScore, in("o/stdin.clusters"), in("o/clu.tsv.clusters")}).out,
              kScoreOfClu);

    // a pipe such as <(zcat run.gz) is named by the user
    const ProgramRun named = runProgram(
        {kConvert, "-o", in("p"), "truth:" + fixture("truth.tsv"), "run1=mmseqs:/dev/fd/0"},
        slurp(fixture("clu.tsv")));
    ASSERT_EQ(named.status, 0) << named.err;
    // The given name replaces the file name entirely, so the output is run1.clusters. Unnamed, a
    // descriptor path is refused, as the case with /dev/fd/63 below shows.
    EXPECT_EQ(runProgram({kScore, in("p/truth.tsv.clusters"), in("p/run1.clusters")}).out,
              kScoreOfClu);
    // its summary gives the name, not the descriptor
    EXPECT_NE(named.err.find("\nclusterscore-convert: run1: 9 reads in 3 clusters;"),
              std::string::npos)
        << named.err;

    // a second call reading standard input into the folder would replace stdin.clusters
    const std::string first = slurp(in("o/stdin.clusters"));
    const ProgramRun again =
        runProgram({kConvert, "-o", in("o"), "mmseqs:-"}, slurp(fixture("clu.tsv")));
    EXPECT_EQ(again.status, 2);
    // An output named after standard input does not tell which data it came from, so a second such
    // call into the folder is refused instead of replacing it. The message offers both ways out: a
    // name for the output or another folder.
    EXPECT_EQ(again.err,
              "clusterscore-convert: \"" + in("o/stdin.clusters") +
                  "\" already holds the output of an earlier call that read standard "
                  "input: name this one's output (NAME=FORMAT:-), or give another "
                  "--out-dir\nTry 'clusterscore-convert --help' for more information.\n");
    EXPECT_EQ(slurp(in("o/stdin.clusters")), first);

    const std::string tryHelp = "Try 'clusterscore-convert --help' for more information.\n";
    const std::string once =
        "clusterscore-convert: standard input (\"-\") can be read only once: "
        "give \"-\" for one input at most\n" +
        tryHelp;
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    // Files such as x.tsv and r.fq do not exist in this test. The refusals must come from the
    // command line alone, before any input is opened or a folder is made.
    const Case cases[] = {
        {{"truth:-", "mmseqs:-"}, once},
        {{"-r", "-", "truth:-"}, once},
        {{"--read-ids", "-", "truth:-"}, once},
        {{"truth:" + fixture("truth.tsv"), "mmseqs:/dev/fd/63"},
         "clusterscore-convert: input \"/dev/fd/63\" is a pipe: name its output, e.g. "
         "run1=mmseqs:/dev/fd/63 writes run1.clusters\n" +
             tryHelp},
        {{"a/b=truth:x.tsv"},
         "clusterscore-convert: output name \"a/b\" in \"a/b=truth:x.tsv\" is not a file name: "
         "write NAME=FORMAT:FILE, e.g. run1=mmseqs:clu.tsv\n" +
             tryHelp},
        {{"x=clstr:x.tsv"},
         "clusterscore-convert: unknown format \"clstr\" (expected cdhit, uc, mmseqs, truth or "
         "truth-rev): did you mean cdhit:? (CD-HIT .clstr output)\n" +
             tryHelp},
        {{"-r", "r.fq", "-i", "read_ids.tsv", "truth:x.tsv"},
         "clusterscore-convert: --reads and --read-ids both fix the numbering: give one of "
         "them\n" +
             tryHelp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), {"-o", in("q")});
        const ProgramRun run = convert(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.err);
    }
    // The folder is shared by the cases and never removed, so this one check covers each of them.
    EXPECT_FALSE(fs::exists(in("q")));
}

// Outputs that cannot be written: an error naming the file, status 1, and no output left under
// a final name, nor a temporary one.
TEST_F(ConvertCli, OutputsThatCannotBeWrittenLeaveNothing) {
    // Numbers 0 to 199 take 10 + 180 + 300 = 490 digits, and with one space or newline after each
    // the cluster file needs 690 bytes. That is more than the 512 allowed below, so writing it
    // must fail.
    std::string truth;
    for (int i = 0; i < 200; ++i)
        truth += "read_" + std::to_string(i) + "\tlabel_" + std::to_string(i % 7) + "\n";
    writeFile(in("truth.tsv"), truth);
    // A file size limit of 512 bytes, as a full disk would stop the writes.
    const ProgramRun limited =
        runProgram({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", kConvert,
                    "-o", in("out"), "truth:" + in("truth.tsv"), "mmseqs:" + fixture("clu.tsv")});
    // Passing the limit normally kills a process with SIGXFSZ. The shell ignores that signal, an
    // ignored signal stays ignored across exec, and so the write returns an error that the
    // converter can report with status 1. In the script "$0" is the converter and "$@" its
    // arguments.
    EXPECT_EQ(limited.status, 1);
    EXPECT_TRUE(limited.err.ends_with("clusterscore-convert: " + in("out/truth.tsv.clusters") +
                                      ": File too large\n"))
        << limited.err;
    EXPECT_FALSE(fs::exists(in("out"))) << "the folder this call made is removed again";

    // This time the folder exists before the call and holds a file of someone else. The cleanup
    // may remove what the call wrote, but neither the folder nor that file.
    fs::create_directories(in("kept"));
    writeFile(in("kept/other.txt"), "x");
    const ProgramRun intoFolder =
        runProgram({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", kConvert,
                    "-o", in("kept"), "truth:" + in("truth.tsv")});
    EXPECT_EQ(intoFolder.status, 1);
    std::vector<std::string> left;
    // The listing includes names that begin with a dot, so a hidden temporary file or folder left
    // behind would show up here too.
    for (const auto& entry : fs::directory_iterator(in("kept")))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"other.txt"});

    // A regular file stands where the path needs a folder, so creating the output folder fails,
    // and the message names the folder that was asked for.
    const ProgramRun notAFolder = convert({"-o", in("truth.tsv/out"), "truth:" + in("truth.tsv")});
    EXPECT_EQ(notAFolder.status, 1);
    EXPECT_EQ(notAFolder.err,
              "clusterscore-convert: " + in("truth.tsv/out") + ": Not a directory\n");

    if (::geteuid() != 0) {  // permissions do not bind the superuser
        fs::create_directories(in("locked"));
        // With read and execute permission the folder can be listed and entered, but nothing can
        // be created in it, so the failure comes from writing and not from finding the folder.
        fs::permissions(in("locked"), fs::perms::owner_read | fs::perms::owner_exec);
        const ProgramRun locked = convert({"-o", in("locked"), "truth:" + in("truth.tsv")});
        EXPECT_EQ(locked.status, 1);
        EXPECT_EQ(locked.err, "clusterscore-convert: " + in("locked") + ": Permission denied\n");
        // Write permission is given back because entries cannot be removed from a folder without
        // it.
        fs::permissions(in("locked"), fs::perms::owner_all);
    }
}

// Truth tables with more columns than two: read as their first two with a note, or by the
// columns that --columns picks, by number or by header name; headers of many shapes are
// skipped, never read as a read.
TEST_F(ConvertCli, TablesOfMoreColumnsAndTheirHeaders) {
    const std::string rows = "r1\tA\tF\nr2\tA\tG\nr3\tB\tG\nr4\tB\tG\n";
    writeFile(in("wide.tsv"), "read\tgene\tfamily\n" + rows);
    writeFile(in("plain.tsv"), rows);
    writeFile(in("run.tsv"), "r1\tr1\nr1\tr2\nr3\tr3\nr3\tr4\n");
    const std::string byGene = "Sensitivity 1\nPrecision 1\nF-measure 1\n";
    // By family the truth is {r1} and {r2 r3 r4}, and the run is {r1 r2} and {r3 r4}. The truth's
    // clusters find 1 + 2 of 4 reads, and the run's clusters keep 1 + 2 of 4, so both measures are
    // 0.75. The differing score proves which column was read.
    const std::string byFamily = "Sensitivity 0.75\nPrecision 0.75\nF-measure 0.75\n";
    const std::string header =
        ":1: skipped as a header: \"read\\tgene\\tfamily\" (--no-header "
        "reads it as data)\n";
    struct Case {
        std::vector<std::string> options;
        std::string table;
        std::string score;
        std::string notes;  // what standard error says before the summaries
    };
    // Numbers count from 1, and names match the header without regard to case, as "READ,Family"
    // shows. The note about three columns appears when --columns is absent; choosing the columns
    // silences it, but the note about the skipped header remains.
    const std::vector<Case> cases = {
        {{},
         "wide.tsv",
         byGene,
         in("wide.tsv") + header + "clusterscore-convert: " + in("wide.tsv") +
             ": a table of 3 columns, read as its first two (READ<TAB>LABEL); --columns "
             "READ,LABEL picks others\n"},
        {{"--columns", "1,3"}, "wide.tsv", byFamily, in("wide.tsv") + header},
        {{"--columns=read,family"}, "wide.tsv", byFamily, in("wide.tsv") + header},
        {{"-c", "READ,Family"}, "wide.tsv", byFamily, in("wide.tsv") + header},
        {{"--columns", "1,3"}, "plain.tsv", byFamily, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "default" : c.options[0]);
        // The address difference gives the position of the case, so the third one writes to
        // "out2". This needs `c` to be a reference into the vector; a copy would have an unrelated
        // address.
        const std::string out = in("out" + std::to_string(&c - cases.data()));
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(),
                         {"-o", out, "t=truth:" + in(c.table), "run=mmseqs:" + in("run.tsv")});
        const ProgramRun run = convert(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.err.starts_with(c.notes.empty() ? "" : "clusterscore-convert: " + c.notes))
            << run.err;
        EXPECT_EQ(runProgram({kScore, out + "/t.clusters", out + "/run.clusters"}).out, c.score);
    }

    const ProgramRun missing =
        convert({"-o", in("bad"), "--columns", "read,genus", "truth:" + in("wide.tsv")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "clusterscore-convert: " + in("wide.tsv") +
                               ":1: --columns: no column named \"genus\" on the header line "
                               "(\"read\", \"gene\", \"family\")\n");
    const ProgramRun narrow =
        convert({"-o", in("bad"), "--columns", "1,4", "truth:" + in("plain.tsv")});
    EXPECT_EQ(narrow.status, 1);
    // The highest column asked for sets the least width of a row: "1,4" needs 4 columns and the
    // first row has 3.
    EXPECT_EQ(narrow.err, "clusterscore-convert: " + in("plain.tsv") +
                              ":1: expected 4 or more tab-separated columns (--columns), found 3 "
                              "in \"r1\\tA\\tF\"\n");
    const ProgramRun noTruth = convert({"--columns", "1,2", "mmseqs:" + in("run.tsv")});
    // No output folder is given, so the refusal has to come before anything is written.
    EXPECT_EQ(noTruth.status, 2);
    EXPECT_TRUE(
        noTruth.err.starts_with("clusterscore-convert: --columns picks the columns of "
                                "truth tables (truth:, truth-rev:), and no input is one\n"))
        << noTruth.err;

    // Header lines as tools and people write them are skipped with the note.
    for (const std::string first :
         {"query_name\tlabel", "qname\tcluster", "contig\tbin", "Sample_read\tclass"}) {
        SCOPED_TRACE(first);
        writeFile(in("headed.tsv"), first + "\nr1\tA\nr2\tA\nr3\tB\nr4\tB\n");
        const std::string out = in("headed");
        // The same folder serves each header in turn. Without this, a call would continue the
        // read_ids.tsv of the round before, and its messages would no longer begin with the note
        // about the header.
        fs::remove_all(out);
        const ProgramRun run =
            convert({"-o", out, "t=truth:" + in("headed.tsv"), "run=mmseqs:" + in("run.tsv")});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.err.starts_with("clusterscore-convert: " + in("headed.tsv") +
                                        ":1: skipped as a header: "))
            << run.err;
        // A header taken as data would add a fifth read that the run lacks. Sensitivity would then
        // be 4 of 4 + 1, or 0.8, instead of 1.
        EXPECT_EQ(runProgram({kScore, out + "/t.clusters", out + "/run.clusters"}).out, byGene);
    }
}

// VSEARCH's search modes may place a query in several clusters: kept, with one warning.
TEST_F(ConvertCli, RepeatedUcReadsAreKeptWithAWarning) {
    // The two S records start cluster 0 with read "a" and cluster 1 with read "b". The H record
    // defined next puts "a" into cluster 1 as well, which makes it a repeated read.
    const std::string uc = "S\t0\t5\t*\t*\t*\t*\t*\ta\t*\nS\t1\t5\t*\t*\t*\t*\t*\tb\t*\n";
    const std::string again = "H\t1\t5\t99\t+\t0\t0\t5M\ta\tb\n";
    for (const int repeats : {1, 2}) {
        // One H record lists "a" a second time, two list it a third time. The count in the warning
        // is of the listings after the first, 1 or 2, and not of the reads concerned.
        writeFile(in("r.uc"), uc + again + (repeats == 2 ? again : ""));
        const ProgramRun run =
            convert({"-o", in("o" + std::to_string(repeats)), "uc:" + in("r.uc")});
        EXPECT_EQ(run.status, 0);
        // The noun and the verb both change with the number, so the two rounds check both
        // wordings. There is one warning for the file, not one for each repeat.
        const std::string said = repeats == 1 ? "1 membership repeats" : "2 memberships repeat";
        EXPECT_TRUE(run.err.starts_with("clusterscore-convert: warning: " + in("r.uc") + ": " +
                                        said +
                                        " a read already listed (first: \"a\"); kept, the "
                                        "scorer counts each of them\n"))
            << run.err;
    }
}

TEST_F(ConvertCli, HelpAndVersion) {
    const ProgramRun help = convert({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(
        help.out.starts_with("Usage: clusterscore-convert [OPTIONS] [NAME=]FORMAT:FILE...\n"));
    for (const char* option :
         {"--read-ids", "--header", "--no-header", "NAME=FORMAT:FILE", "\"-\""})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(help.err, "");
    // The help option is honoured after an input too, and the input is not opened: no file "a"
    // exists here, yet the output is the same as with --help alone.
    EXPECT_EQ(convert({"truth:a", "-h"}).out, help.out);
    const ProgramRun version = convert({"--version"});
    EXPECT_EQ(version.status, 0);
    // The expected version and the source folder come from macros, so the test does not spell out
    // a version of its own.
    EXPECT_TRUE(test_support::isVersionLine(version.out, "clusterscore-convert",
                                            CLUSTERSCORE_VERSION, CLUSTERSCORE_SOURCE_DIR));
}

// The command line as the report reads it: formats refused with the nearest, short options with
// their values attached, one value an option, one file given as two inputs.
TEST_F(ConvertCli, CommandLinesReadWhatTheUserMeant) {
    const std::string tryHelp = "Try 'clusterscore-convert --help' for more information.\n";
    const std::string truth = "truth:" + fixture("truth.tsv");
    // Each pair holds the arguments and the part of the message that differs; the loop adds the
    // program's name and the --help hint. A suggestion is made for the name of a known tool, while
    // "clusters" could mean any of them and gets the list of formats alone.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{truth, "vsearch:" + fixture("run.uc")},
         "unknown format \"vsearch\" (expected cdhit, uc, mmseqs, truth or truth-rev): did you "
         "mean uc:? (VSEARCH --uc output)"},
        {{truth, "run1=MMseqs2:" + fixture("clu.tsv")},
         "unknown format \"MMseqs2\" (expected cdhit, uc, mmseqs, truth or truth-rev): did you "
         "mean mmseqs:? (MMseqs2 cluster TSV)"},
        {{"clusters:" + fixture("truth.tsv")},
         "unknown format \"clusters\" (expected cdhit, uc, mmseqs, truth or truth-rev)"},
        {{"-o", in("a"), "-o", in("b"), truth},
         "--out-dir was given twice, as \"" + in("a") + "\" and as \"" + in("b") +
             "\": give it once"},
        {{"--columns", "2,2", truth},
         "--columns takes READ,LABEL: two different column numbers "
         "from 1, or two column names (e.g. --columns 1,3 or "
         "--columns read,family), not \"2,2\": READ and LABEL are "
         "one column"},
    };
    for (const auto& [arguments, message] : refused) {
        SCOPED_TRACE(arguments.back());
        const ProgramRun run = convert(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "clusterscore-convert: " + message + "\n" + tryHelp);
    }
    EXPECT_FALSE(fs::exists(in("a")));

    // A file of the whole argument's name is that file, and still needs a format.
    writeFile(in("truth:x.tsv"), "r1\tA\n");
    const ProgramRun literal =
        convert({"-o", in("a"), "truth:" + fixture("truth.tsv"), in("truth:x.tsv")});
    // The colon is part of the file's own name, so the argument must not be split into a format
    // and a file that does not exist. The valid truth before it shows that one bad input refuses
    // the whole call.
    EXPECT_EQ(literal.status, 2);
    EXPECT_EQ(literal.err, "clusterscore-convert: input \"" + in("truth:x.tsv") +
                               "\" is the name of a file, so it has no format: write FORMAT:FILE, "
                               "e.g. cdhit:" +
                               in("truth:x.tsv") + "\n" + tryHelp);
    EXPECT_FALSE(fs::exists(in("a")));

    const ProgramRun attached = convert({"-o" + in("joined"), "-c1,2", truth});
    ASSERT_EQ(attached.status, 0) << attached.err;
    const ProgramRun apart = convert({"-o", in("apart"), "--columns", "1,2", truth});
    ASSERT_EQ(apart.status, 0) << apart.err;
    EXPECT_EQ(slurp(in("joined/truth.tsv.clusters")), slurp(in("apart/truth.tsv.clusters")));
    // The messages can be compared as they stand because they name the input and not the output
    // folder, which is the one thing that differs between the two calls.
    EXPECT_EQ(attached.err, apart.err);

    // A copy in the test folder can be reached by two spellings, "t.tsv" and "./t.tsv". Comparing
    // the path texts would miss that they are one file.
    fs::copy_file(fixture("truth.tsv"), in("t.tsv"));
    const ProgramRun twice =
        convert({"-o", in("twice"), "a=truth:" + in("t.tsv"), "b=truth:" + in("./t.tsv")});
    // Converting a file twice is allowed, so the call succeeds and merely warns. The names a and b
    // are needed: without them both inputs would ask for t.tsv.clusters and the call would be
    // refused.
    EXPECT_EQ(twice.status, 0) << twice.err;
    EXPECT_TRUE(twice.err.starts_with("clusterscore-convert: warning: inputs \"a=truth:" +
                                      in("t.tsv") + "\" and \"b=truth:" + in("./t.tsv") +
                                      "\" are one file: it is converted twice\n"
                                      "clusterscore-convert: a: 10 reads in 3 clusters (the "
                                      "reference)\n"))
        << twice.err;
}

}  // namespace
}  // namespace clusterscore
