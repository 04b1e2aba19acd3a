// End-to-end: clusterscore-report's per-cluster table (--per-cluster) and report page (--html),
// on real files, checked against each other and against the table of runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.hpp"
#include "support/tab_fields.hpp"
#include "support/test_folder.hpp"

namespace clusterscore {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::runProgram;
using test_support::slurp;
using test_support::StartedProgram;
using test_support::tabLines;
using test_support::writeFile;

const std::string kReport = REPORT_BINARY;
const std::string kFixtures = FIXTURE_DIR;
const std::string kSourceRoot = kFixtures + "/../..";
const std::string kTableHeader = "run\tside\tcluster\tsize\tbest\toverlap\tpartners\tlacking";
// A page as an earlier call would have left it, which a call may replace.
const std::string kEarlierPage =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<title>clusterscore-report: earlier</title>\n";

std::string inflated(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    // A function with a result cannot use the ASSERT_ macros, which return nothing, so the failure
    // is recorded here and the next line leaves by hand.
    EXPECT_NE(file, nullptr) << path;
    if (file == nullptr) return {};
    std::string text;
    char block[65536];
    // gzread gives 0 at the end and -1 on an error, and both end the loop. Damaged data therefore
    // gives a shorter text, which then fails the comparison with the plain table.
    for (int got; (got = gzread(file, block, sizeof block)) > 0;)
        text.append(block, static_cast<std::size_t>(got));
    gzclose(file);
    return text;
}

std::string printedScore(std::uint64_t sum, std::uint64_t divisor) {
    char text[32];
    // The division is done in float and only widened for printing, since a division in double
    // could differ in the last printed digit. %g keeps six significant digits: 14 over 17 prints
    // as 0.823529.
    std::snprintf(text, sizeof text, "%g",
                  static_cast<double>(static_cast<float>(sum) / static_cast<float>(divisor)));
    return text;
}

// Rows are filled by position, the three texts first and then the figures, which is why
// perClusterRows passes field 4 (best) before field 3 (size). Reordering the members would
// silently swap values of the same type.
struct PerClusterRow {
    std::string side, cluster, best;
    std::uint64_t size = 0, overlap = 0, partners = 0, lacking = 0;
};

// The table's rows by run, in order, after checking its header.
std::map<std::string, std::vector<PerClusterRow>> perClusterRows(const std::string& table) {
    std::map<std::string, std::vector<PerClusterRow>> runs;
    const auto lines = tabLines(table);
    EXPECT_FALSE(lines.empty());
    // An empty table has no header line to look at, so the function returns once the failure is
    // recorded.
    if (lines.empty()) return runs;
    // tabLines has already split the header, so it is joined again with tabs to compare it whole,
    // names and order together.
    std::string header;
    for (const std::string& field : lines[0])
        header += (header.empty() ? "" : "\t") + field;
    EXPECT_EQ(header, kTableHeader);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto& f = lines[i];
        EXPECT_EQ(f.size(), 8u) << "line " << i + 1;
        if (f.size() != 8) continue;
        runs[f[0]].push_back(PerClusterRow{f[1], f[2], f[4], std::stoull(f[3]), std::stoull(f[5]),
                                           std::stoull(f[6]), std::stoull(f[7])});
    }
    return runs;
}

// The table of runs by run name, as columns by name.
std::map<std::string, std::map<std::string, std::string>> reportRows(const std::string& report) {
    std::map<std::string, std::map<std::string, std::string>> rows;
    const auto lines = tabLines(report);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // The header line names the columns and the first field of a row names its run. A row
        // shorter than the header throws at at(c) instead of being read past its end.
        for (std::size_t c = 0; c < lines[0].size(); ++c)
            rows[lines[i][0]][lines[0][c]] = lines[i].at(c);
    }
    return rows;
}

// Checks that the per-cluster table holds each run's figures: overlaps summed give its
// sensitivity and precision as printed, partners give its split and merged clusters, and each
// side's sizes give its reads.
void expectTableAgreesWithReport(const std::string& table, const std::string& report) {
    const auto runs = perClusterRows(table);
    const auto rows = reportRows(report);
    // With equal counts here and each run of the table looked up below, the two outputs must name
    // exactly the same runs.
    ASSERT_EQ(runs.size(), rows.size());
    for (const auto& [run, clusters] : runs) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(rows.count(run));
        const auto& row = rows.at(run);
        std::uint64_t referenceSum = 0, runSum = 0, split = 0, merged = 0, runClusters = 0,
                      lacking = 0, extra = 0;
        bool runSide = false;
        for (const PerClusterRow& cluster : clusters) {
            // A cluster has a best partner exactly when it shares reads with one, so an empty name
            // and an overlap of 0 must come together.
            EXPECT_EQ(cluster.best.empty(), cluster.overlap == 0);
            // The overlap is part of the cluster's shared reads and the lacking reads are not
            // shared at all, so the two can never add up to more than the size.
            EXPECT_LE(cluster.overlap + cluster.lacking, cluster.size);
            if (cluster.side == "reference") {
                EXPECT_FALSE(runSide) << "reference rows come first";
                referenceSum += cluster.overlap;
                // Each lacking read counts as a piece of its own: a reference cluster with one
                // partner and one lacking read is in two pieces and so is split.
                split += cluster.partners + cluster.lacking >= 2;
                lacking += cluster.lacking;
            } else {
                ASSERT_EQ(cluster.side, "run");
                runSide = true;
                runSum += cluster.overlap;
                // Here partners alone count, unlike for split: a run cluster with one partner and
                // one read unknown to the reference has not merged anything.
                merged += cluster.partners >= 2;
                extra += cluster.lacking;
                ++runClusters;
            }
        }
        // Sensitivity also divides by the reference reads that the run lacks, so leaving reads out
        // lowers it, while precision divides by the run's reads alone. Scores are compared as
        // text, digit for digit.
        const std::uint64_t reads = std::stoull(row.at("reads"));
        EXPECT_EQ(printedScore(referenceSum, reads + std::stoull(row.at("lacks"))),
                  row.at("sensitivity"));
        EXPECT_EQ(printedScore(runSum, reads), row.at("precision"));
        EXPECT_EQ(std::to_string(split), row.at("split"));
        EXPECT_EQ(std::to_string(merged), row.at("merged"));
        EXPECT_EQ(std::to_string(runClusters), row.at("clusters"));
        EXPECT_EQ(std::to_string(lacking), row.at("lacks"));
        EXPECT_EQ(std::to_string(extra), row.at("extra"));
    }
}

// Gives each test a folder, reached with in(), and runs the report binary on the arguments listed,
// with its path put in front.
class ReportDetail : public test_support::TestFolder {
  protected:
    static ProgramRun report(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), kReport);
        return runProgram(arguments);
    }
    // Every entry of the folder, with its bytes.
    std::map<std::string, std::string> folderContents() const {
        // Two of these maps are equal only if no entry was added, removed or changed. Each entry
        // is opened and read, so this does not suit a folder holding a FIFO, where opening would
        // wait for a writer; the signal test lists names instead.
        std::map<std::string, std::string> contents;
        for (const auto& entry : fs::directory_iterator(in(".")))
            contents[entry.path().filename().string()] = slurp(entry.path());
        return contents;
    }
};

// Reference cluster 0 has 6 reads, 4 of them in run cluster 0 and 2 in run cluster 1, hence
// overlap 4 and 2 partners. Run cluster 1 holds those 2 and all 3 reads of reference cluster 1:
// size 5, best 1, overlap 3. Run cluster 3 has one read that the reference does not know. The
// overlaps add up to 14 on the reference side and 13 on the run side.
TEST_F(ReportDetail, TheExampleFilesTable) {
    const ProgramRun run = report({kSourceRoot + "/examples/reference.txt",
                                   "run=" + kSourceRoot + "/examples/clusters.txt", "--per-cluster",
                                   in("clusters.tsv")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(slurp(in("clusters.tsv")), kTableHeader +
                                             "\n"
                                             "run\treference\t0\t6\t0\t4\t2\t0\n"
                                             "run\treference\t1\t3\t1\t3\t1\t0\n"
                                             "run\treference\t2\t2\t2\t2\t1\t0\n"
                                             "run\treference\t3\t1\t2\t1\t1\t0\n"
                                             "run\treference\t4\t4\t3\t4\t1\t0\n"
                                             "run\trun\t0\t4\t0\t4\t1\t0\n"
                                             "run\trun\t1\t5\t1\t3\t2\t0\n"
                                             "run\trun\t2\t3\t2\t2\t2\t0\n"
                                             "run\trun\t3\t5\t4\t4\t1\t1\n");
    expectTableAgreesWithReport(slurp(in("clusters.tsv")), run.out);
}

// Clusters are named as each format names them, lacking reads are counted on both sides, and
// the gzip table inflates to the plain one.
TEST_F(ReportDetail, NamedInputsTableAndItsGzipForm) {
    const std::string f = kFixtures + "/convert/";
    const std::vector<std::string> inputs = {
        "truth:" + f + "truth.tsv", "cdhit=cdhit:" + f + "run.clstr", "uc=uc:" + f + "run.uc",
        "mmseqs=mmseqs:" + f + "clu.tsv"};
    std::vector<std::string> plain = inputs;
    plain.insert(plain.end(), {"--per-cluster", in("clusters.tsv")});
    const ProgramRun run = report(plain);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string table = slurp(in("clusters.tsv"));
    expectTableAgreesWithReport(table, run.out);
    // Rows keep the table's order within a run. The truth has three clusters here, so rows 0 to 2
    // are the reference's and the run's own clusters start at row 3.
    const auto runs = perClusterRows(table);
    EXPECT_EQ(runs.at("cdhit").at(0).cluster, "taxon_A") << "the truth's labels";
    EXPECT_EQ(runs.at("cdhit").at(3).cluster, "0") << "CD-HIT's cluster numbers";
    EXPECT_EQ(runs.at("cdhit").at(3).best, "taxon_A");
    EXPECT_EQ(runs.at("uc").at(5).cluster, "read_07") << "an N record's cluster is its read";
    EXPECT_EQ(runs.at("mmseqs").at(3).cluster, "read_01") << "the representative's name";
    EXPECT_EQ(runs.at("mmseqs").at(2).lacking, 1u) << "clu.tsv lacks read_10";

    // The compressed form is asked for by the .gz ending of the path. What is compared is the
    // inflated text, so the compressed bytes themselves may differ between thread counts.
    for (const std::string threads : {"1", "3"}) {
        std::vector<std::string> compressed = inputs;
        compressed.insert(compressed.end(),
                          {"--per-cluster", in("clusters.tsv.gz"), "-t", threads});
        ASSERT_EQ(report(compressed).status, 0);
        EXPECT_EQ(inflated(in("clusters.tsv.gz")), table) << threads << " threads";
    }
}

// Random clusterings large enough for many blocks and several runs side by side: the table
// is the same on any number of threads, plain or compressed, and holds every run's figures.
TEST_F(ReportDetail, LargeRandomRunsOnAnyThreads) {
    std::mt19937 random(7);
    const auto clustering = [&](std::uint32_t reads, std::uint32_t clusters, double keep) {
        std::vector<std::string> lines(clusters);
        for (std::uint32_t read = 0; read < reads; ++read) {
            if (std::uniform_real_distribution<>(0, 1)(random) > keep) continue;
            std::string& line = lines[random() % clusters];
            if (!line.empty()) line += ' ';
            line += std::to_string(read);
        }
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    };
    writeFile(in("ref.txt"), clustering(120000, 70000, 1.0));
    std::vector<std::string> arguments = {in("ref.txt")};
    for (int r = 0; r < 3; ++r) {
        writeFile(in("run" + std::to_string(r) + ".txt"),
                  clustering(121000, 40000 + 20000 * r, 0.97));
        arguments.push_back(in("run" + std::to_string(r) + ".txt"));
    }
    std::string first;
    for (const std::string threads : {"1", "2", "7"}) {
        SCOPED_TRACE(threads);
        std::vector<std::string> call = arguments;
        call.insert(call.end(),
                    {"-t", threads, "--per-cluster", in("t.tsv"), "--html", in("p.html")});
        const ProgramRun plain = report(call);
        ASSERT_EQ(plain.status, 0) << plain.err;
        const std::string table = slurp(in("t.tsv"));
        if (first.empty()) {
            first = table;
            expectTableAgreesWithReport(table, plain.out);
        }
        EXPECT_EQ(table, first);
        for (std::string& argument : call) {
            if (argument == in("t.tsv")) argument = in("t.tsv.gz");
        }
        ASSERT_EQ(report(call).status, 0);
        EXPECT_EQ(inflated(in("t.tsv.gz")), first);
    }
}

// The outputs appear whole when the call succeeds and are left as they were when it fails,
// with nothing left beside them; outputs that would replace an input, or stand where a folder
// is, are refused before anything is read.
TEST_F(ReportDetail, OutputsAllOrNothing) {
    const std::string reference = kFixtures + "/reference.txt";
    const std::string clusters = kFixtures + "/clusters.txt";
    writeFile(in("old.tsv"), kTableHeader + "\nearlier rows\n");
    writeFile(in("old.html"), kEarlierPage);
    writeFile(in("bad.txt"), "1 2 x\n");
    const auto before = folderContents();

    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a run that cannot be read", {reference, in("bad.txt")}, 1, "bad.txt:1"},
        {"a run that is missing", {reference, in("missing.txt")}, 1, "missing.txt"},
        {"the table over an input",
         {reference, in("bad.txt"), "--per-cluster", in("bad.txt")},
         2,
         "would replace the input"},
        {"a folder at the page's path", {reference, clusters, "--html", in(".")}, 1, "is a folder"},
        {"one file for both",
         {reference, clusters, "--per-cluster", in("x"), "--html", in("x")},
         2,
         "the same file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = c.arguments;
        if (arguments.size() == 2)
            arguments.insert(arguments.end(),
                             {"--per-cluster", in("old.tsv"), "--html", in("old.html")});
        const ProgramRun run = report(arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(folderContents(), before);
    }

    const ProgramRun run =
        report({reference, clusters, "--per-cluster", in("old.tsv"), "--html", in("old.html")});
    ASSERT_EQ(run.status, 0) << run.err;
    auto after = folderContents();
    EXPECT_EQ(after.size(), before.size()) << "nothing left beside the outputs";
    EXPECT_TRUE(after.at("old.tsv").starts_with(kTableHeader));
    EXPECT_TRUE(after.at("old.html").starts_with("<!DOCTYPE html>"));
}

// A signal while the inputs are read removes the files being written and leaves the earlier
// ones; the call ends by the signal.
TEST_F(ReportDetail, ASignalLeavesTheEarlierOutputs) {
    ASSERT_EQ(::mkfifo(in("slow").c_str(), 0600), 0);
    writeFile(in("old.html"), kEarlierPage);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        StartedProgram call(
            {kReport, kFixtures + "/reference.txt", in("slow"), "--html", in("old.html"),
             "--per-cluster", in("new.tsv")},
            (fs::path(::testing::TempDir()) / ("log" + std::to_string(::getpid()))).string());
        // The outputs are created before any input is read: wait for them.
        for (int i = 0; i < 500 && std::distance(fs::directory_iterator(in(".")), {}) < 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(std::distance(fs::directory_iterator(in(".")), {}), 3)
            << "slow, old and the staging folder of both outputs";
        call.signal(number);
        EXPECT_EQ(call.wait(), 128 + number);
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(in(".")))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"old.html", "slow"}));
        EXPECT_EQ(slurp(in("old.html")), kEarlierPage);
    }
}

// Attribute values of the elements named `tag`, in page order: each opening tag's
// name="value" pairs (the page writes every attribute so, and escapes '"' in values).
std::vector<std::map<std::string, std::string>> elements(const std::string& page,
                                                         const std::string& tag) {
    std::vector<std::map<std::string, std::string>> found;
    const std::string open = "<" + tag;
    for (std::size_t at = 0; (at = page.find(open, at)) != std::string::npos; at += open.size()) {
        const std::size_t after = at + open.size();
        // The character after the name must end it, or a search for g would also take every longer
        // tag name that begins with g.
        if (after >= page.size() || (page[after] != ' ' && page[after] != '>')) continue;
        // The tag is cut at the first closing angle bracket, which relies on the page escaping
        // that character inside values.
        const std::string inside = page.substr(after, page.find('>', after) - after);
        std::map<std::string, std::string> values;
        // Each pair is found by its equals sign and quote: the name runs back to the space before
        // it and the value on to the next quote. The search then goes on behind that quote. Values
        // stay escaped as the page has them.
        for (std::size_t equals = 0; (equals = inside.find("=\"", equals)) != std::string::npos;) {
            const std::size_t nameStart = inside.rfind(' ', equals) + 1;
            const std::size_t valueEnd = inside.find('"', equals + 2);
            values[inside.substr(nameStart, equals - nameStart)] =
                inside.substr(equals + 2, valueEnd - equals - 2);
            equals = valueEnd + 1;
        }
        found.push_back(values);
    }
    return found;
}

// The page draws the table's figures: its scores are the report's text, its size bins count
// every reference cluster with the mean recovery of the table's rows, and its bars of the
// largest and of the merging clusters are the table's rows, their parts summing to the size.
TEST_F(ReportDetail, ThePageDrawsTheTablesNumbers) {
    const std::string f = kFixtures + "/convert/";
    const ProgramRun run = report({"truth:" + f + "truth.tsv", "cdhit=cdhit:" + f + "run.clstr",
                                   "mmseqs=mmseqs:" + f + "clu.tsv", "--per-cluster", in("t.tsv"),
                                   "--html", in("p.html")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = slurp(in("p.html"));
    const auto table = perClusterRows(slurp(in("t.tsv")));
    const auto rows = reportRows(run.out);
    EXPECT_EQ(page.find("://"), std::string::npos) << "the page refers to nothing outside it";

    // The chart's labels are the report's column names except for F-measure, whose column is
    // f_measure.
    const std::map<std::string, std::string> scoreColumn = {
        {"sensitivity", "sensitivity"}, {"precision", "precision"}, {"F-measure", "f_measure"}};
    int bars = 0;
    for (const auto& bar : elements(page, "rect")) {
        // Bins and cluster bars are rectangles too; only those of the score chart carry
        // data-score.
        if (!bar.count("data-score")) continue;
        ++bars;
        EXPECT_EQ(bar.at("data-value"),
                  rows.at(bar.at("data-run")).at(scoreColumn.at(bar.at("data-score"))));
    }
    // Two runs with three scores each. The count also fails if the page stops writing data-score,
    // when the loop above would check nothing.
    EXPECT_EQ(bars, 6);

    // Each run's section, in order.
    std::vector<std::string> sections;
    for (std::size_t at = 0; (at = page.find("<section", at)) != std::string::npos; ++at)
        sections.push_back(page.substr(at, page.find("</section>", at) - at));
    ASSERT_EQ(sections.size(), 2u);
    for (const std::string& section : sections) {
        const std::string run = elements(section, "section").at(0).at("data-run");
        SCOPED_TRACE(run);
        // The same cluster name can occur on both sides, so each side gets a map of its own.
        std::map<std::string, PerClusterRow> reference, clusters;
        for (const PerClusterRow& row : table.at(run))
            (row.side == "reference" ? reference : clusters)[row.cluster] = row;

        std::uint64_t binned = 0;
        for (const auto& bin : elements(section, "rect")) {
            if (!bin.count("data-mean")) continue;
            const std::uint64_t from = std::stoull(bin.at("data-from")),
                                to = std::stoull(bin.at("data-to"));
            double sum = 0;
            std::uint64_t count = 0;
            for (const auto& [name, row] : reference) {
                // Both ends of a bin belong to it. A cluster falling into two bins, or into none,
                // shows in the total checked after the loop.
                if (row.size < from || row.size > to) continue;
                sum += static_cast<double>(row.overlap) / static_cast<double>(row.size);
                ++count;
            }
            EXPECT_EQ(std::to_string(count), bin.at("data-clusters"));
            // Every cluster weighs the same in the mean, whatever its size. A bin without clusters
            // would give 0/0, which is near nothing, so a bin that carries a mean must hold at
            // least one cluster.
            EXPECT_NEAR(std::stod(bin.at("data-mean")), sum / static_cast<double>(count), 1e-5);
            binned += count;
        }
        EXPECT_EQ(binned, reference.size());

        // Bars: a <g> per cluster, then its parts, the rest and its lacking reads (kind "apart").
        const std::size_t merging = section.find("merge the most reference");
        // Groups before the heading found above are reference clusters, those after it run
        // clusters. If the heading were missing, find would give the largest position and every
        // group would be looked up as a reference cluster.
        std::size_t groups = 0;
        for (std::size_t at = 0; (at = section.find("<g data-cluster", at)) != std::string::npos;
             ++at) {
            const std::string bar = section.substr(at, section.find("</g>", at) - at);
            const auto head = elements(bar, "g").at(0);
            const bool isRun = at > merging;
            // at() throws for a name that this side of the table does not have. The table's names
            // are unescaped, which matches the page here because the fixtures' names need no
            // escaping.
            const PerClusterRow& row = (isRun ? clusters : reference).at(head.at("data-cluster"));
            EXPECT_EQ(head.at("data-size"), std::to_string(row.size));
            EXPECT_EQ(head.at("data-partners"), std::to_string(row.partners));
            std::uint64_t drawn = 0;
            bool first = true;
            for (const auto& part : elements(bar, "rect")) {
                drawn += std::stoull(part.at("data-reads"));
                // The first part drawn must be the best partner with its overlap; later parts
                // count only towards the sum.
                if (part.at("data-kind") == "part" && first) {
                    EXPECT_EQ(part.at("data-cluster"), row.best);
                    EXPECT_EQ(part.at("data-reads"), std::to_string(row.overlap));
                    first = false;
                }
                if (part.at("data-kind") == "apart") {
                    EXPECT_EQ(part.at("data-reads"), std::to_string(row.lacking));
                }
            }
            EXPECT_EQ(drawn, row.size);
            ++groups;
        }
        // The fixture has few enough clusters for the page to draw every reference cluster, and of
        // the run's clusters it draws just those with two partners or more.
        EXPECT_EQ(groups,
                  reference.size() + static_cast<std::size_t>(std::count_if(
                                         clusters.begin(), clusters.end(),
                                         [](const auto& c) { return c.second.partners >= 2; })));
    }
}

// The page for the README's example files, as the README's command makes it, byte for byte.
// After a deliberate change, make it again with that command, from the source root:
//   PATH=build/src:$PATH clusterscore-report examples/reference.txt examples/clusters.txt
//   --html tests/fixtures/report/example_page.html
// The page shows its command line, so the test gives the very same one, in a folder of its own
// that holds copies of the example files.
TEST_F(ReportDetail, TheExamplePageIsTheGoldenOne) {
    fs::create_directories(in("examples"));
    fs::create_directories(in("tests/fixtures/report"));
    for (const char* file : {"reference.txt", "clusters.txt"})
        fs::copy_file(kSourceRoot + "/examples/" + file, in("examples/") + file);
    const ProgramRun run = runProgram(
        {"/bin/sh", "-c",
         "cd \"$1\" && PATH=\"$2:$PATH\" exec clusterscore-report examples/reference.txt "
         "examples/clusters.txt --html tests/fixtures/report/example_page.html",
         "sh", in("."), fs::path(kReport).parent_path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(slurp(in("tests/fixtures/report/example_page.html")),
              slurp(kFixtures + "/report/example_page.html"));
}

// Names from the inputs are text on the page, never markup: a label that looks like HTML comes
// out escaped, in the table, the charts and their titles alike.
TEST_F(ReportDetail, NamesAreTextOnThePage) {
    writeFile(in("truth.tsv"),
              "r1\t<script>alert(1)</script>\nr2\t<script>alert(1)</script>\n"
              "r3\ta&b\"c'd\n");
    writeFile(in("run.tsv"), "r1\t<img src=x>\nr2\ta&b\"c'd\nr3\ta&b\"c'd\n");
    // The run's own name is markup as well, so all three sources of names are covered: reference
    // labels, run labels and run names.
    const ProgramRun run =
        report({"truth:" + in("truth.tsv"), "<i>=truth:" + in("run.tsv"), "--html", in("p.html")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = slurp(in("p.html"));
    // The raw text must be missing altogether, which also means that the page has no script
    // element of its own. The escaped forms are looked for next, since a page that dropped the
    // names would pass this loop.
    for (const char* markup : {"<script", "<img", "<i>", "a&b"})
        EXPECT_EQ(page.find(markup), std::string::npos) << markup;
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find("a&amp;b&quot;c&#39;d"), std::string::npos);
    EXPECT_NE(page.find("Run &lt;i&gt;"), std::string::npos);
}

// The text between `open` and the next `close` after it in `page`, or "" when there is none.
std::string between(const std::string& page, const std::string& open, const std::string& close,
                    std::size_t from = 0) {
    const std::size_t start = page.find(open, from);
    if (start == std::string::npos) return "";
    const std::size_t end = page.find(close, start + open.size());
    return page.substr(start + open.size(), end - start - open.size());
}

// Every `<tag>TEXT</tag>` in `html`, in order.
std::vector<std::string> texts(const std::string& html, const std::string& tag) {
    std::vector<std::string> found;
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    for (std::size_t at = 0; (at = html.find(open, at)) != std::string::npos; ++at)
        found.push_back(between(html, open, close, at));
    return found;
}

// `html` with the five escapes that the page writes undone.
std::string unescaped(std::string html) {
    const std::pair<const char*, const char*> escapes[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : escapes) {
        for (std::size_t at = 0; (at = html.find(from, at)) != std::string::npos; ++at)
            html.replace(at, std::strlen(from), to);
    }
    return html;
}

// Names that are not UTF-8, in a run's name or the reference's file name, leave the page
// well-formed UTF-8: each such byte is the Latin-1 character of its number, and a control
// character, which HTML does not take, is U+FFFD; UTF-8 names are as they were.
TEST_F(ReportDetail, ThePageIsUtf8WhateverTheNames) {
    const std::string truth = in("truth\xff.tsv");
    writeFile(truth, "r1\ta\nr2\ta\nr3\tb\n");
    const std::vector<std::string> runs = {"r\xff\xe9", "caf\xc3\xa9", "c\x01\xc2\x85\x85"};
    const std::vector<std::string> shown = {"r\xc3\xbf\xc3\xa9", "caf\xc3\xa9",
                                            "c\uFFFD\uFFFD\uFFFD"};
    std::vector<std::string> arguments = {"truth:" + truth};
    for (std::size_t r = 0; r < runs.size(); ++r) {
        writeFile(in("run" + std::to_string(r) + ".tsv"), "r1\ta\nr2\tb\nr3\tb\n");
        arguments.push_back(runs[r] + "=truth:" + in("run" + std::to_string(r) + ".tsv"));
    }
    arguments.insert(arguments.end(), {"--html", in("p.html")});
    const ProgramRun run = report(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = slurp(in("p.html"));
    EXPECT_NE(page.find("<strong>" + in("truth\xc3\xbf.tsv") + "</strong>"), std::string::npos);
    for (const std::string& name : shown) {
        EXPECT_NE(page.find("<tr><td>" + name + "</td>"), std::string::npos) << name;
        EXPECT_NE(page.find("<h2>Run " + name + "</h2>"), std::string::npos) << name;
    }
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3 to decode the page with";
    const ProgramRun decoded = runProgram(
        {"/usr/bin/python3", "-c", "import sys; sys.stdin.buffer.read().decode('utf-8')"}, page);
    EXPECT_EQ(decoded.status, 0) << decoded.err;
}

// The glossary explains every column of the table, in the table's order, and the table's
// columns are the tsv report's.
TEST_F(ReportDetail, TheGlossaryExplainsEveryColumn) {
    const std::string f = kFixtures + "/convert/";
    const ProgramRun run =
        report({"truth:" + f + "truth.tsv", "uc:" + f + "run.uc", "--html", in("p.html")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = slurp(in("p.html"));
    const std::vector<std::string> columns =
        texts(between(page, "<table class=\"runs\">", "</thead>"), "th");
    std::string header;
    for (const std::string& column : columns)
        header += (header.empty() ? "" : "\t") + column;
    EXPECT_EQ(header + "\n", run.out.substr(0, run.out.find('\n') + 1));
    const std::string glossary = between(page, "<dl class=\"glossary\">", "</dl>");
    EXPECT_EQ(texts(glossary, "dt"), columns);
    for (const std::string& line : texts(glossary, "dd"))
        EXPECT_GT(line.size(), 10u) << line;
}

// The page says what made it: the version, in the generator <meta> right after the charset and
// in the text, and the command line with each argument quoted so that a shell reads back the
// very arguments, and escaped for HTML.
TEST_F(ReportDetail, ThePageShowsItsVersionAndCommandLine) {
    writeFile(in("truth.tsv"), "r1\ta\nr2\ta\nr3\tb\n");
    writeFile(in("run.tsv"), "r1\ta\nr2\tb\nr3\tb\n");
    const std::vector<std::string> arguments = {kReport,
                                                "-t",
                                                "2",
                                                "truth:" + in("truth.tsv"),
                                                "a<b&c\"d'e f=truth:" + in("run.tsv"),
                                                "\xff\x01$x`y\\=truth:" + in("run.tsv"),
                                                "--html",
                                                in("p.html")};
    const ProgramRun run = runProgram(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = slurp(in("p.html"));
    EXPECT_NE(page.find("<meta charset=\"utf-8\">\n<meta name=\"generator\" "
                        "content=\"clusterscore-report " CLUSTERSCORE_VERSION "\">\n"),
              std::string::npos);
    EXPECT_NE(page.find("Made by clusterscore-report " CLUSTERSCORE_VERSION ", called as <code>"),
              std::string::npos);
    const std::string line = between(page, "called as <code>", "</code>");
    EXPECT_EQ(line.find_first_of("<>\"'"), std::string::npos) << line;
    EXPECT_NE(line.find("a&lt;b&amp;c&quot;d"), std::string::npos) << line;
    if (!fs::exists("/bin/bash")) GTEST_SKIP() << "no bash to read the command line back";
    const ProgramRun words = runProgram(
        {"/bin/bash", "-c", "for a in " + unescaped(line) + "; do printf '%s\\0' \"$a\"; done"});
    ASSERT_EQ(words.status, 0) << words.err;
    std::string expected;
    for (const std::string& argument : arguments)
        expected += argument + '\0';
    EXPECT_EQ(words.out, expected);
}

// The page says how the reference was read: its format and file, and a truth table's columns.
TEST_F(ReportDetail, ThePageSaysHowTheReferenceWasRead) {
    writeFile(in("truth.tsv"), "read\tgene\nr1\ta\nr2\ta\nr3\tb\n");
    writeFile(in("rev.tsv"), "a\tr1\na\tr2\nb\tr3\n");
    writeFile(in("ref.txt"), "1 2\n3\n");
    writeFile(in("run.txt"), "1\n2 3\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string shown;
    };
    const Case cases[] = {
        {{"truth:" + in("truth.tsv"), "truth-rev:" + in("rev.tsv")},
         "(truth:" + in("truth.tsv") + ", reads from column 1, labels from column 2)"},
        {{"truth-rev:" + in("rev.tsv"), "truth:" + in("truth.tsv")},
         "(truth-rev:" + in("rev.tsv") + ", reads from column 2, labels from column 1)"},
        {{"truth:" + in("truth.tsv"), "truth:" + in("truth.tsv"), "--columns", "read,gene"},
         "(truth:" + in("truth.tsv") + ", reads from column read, labels from column gene)"},
        {{"ref=" + in("ref.txt"), in("run.txt")},
         "<strong>ref</strong> (clusters:" + in("ref.txt") + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--html", in("p.html")});
        const ProgramRun run = report(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(slurp(in("p.html")).find(c.shown), std::string::npos);
    }
}

// A long run name is cut in the middle on the page, its start and its end kept, and whole in
// the tooltip of the table's cell, of its label under the score chart and of its section.
TEST_F(ReportDetail, LongRunNamesAreCutInTheMiddle) {
    writeFile(in("truth.tsv"), "r1\ta\nr2\ta\nr3\tb\n");
    const std::string name = "start-" + std::string(300, 'm') + "-end";
    const ProgramRun run = report(
        {"truth:" + in("truth.tsv"), name + "=truth:" + in("truth.tsv"), "--html", in("p.html")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = slurp(in("p.html"));
    const std::string cell = between(page, "<tr><td title=\"" + name + "\">", "</td>");
    EXPECT_TRUE(cell.starts_with("start-mm") && cell.ends_with("mm-end")) << cell;
    EXPECT_NE(cell.find("m\u2026m"), std::string::npos) << cell;
    EXPECT_LT(cell.size(), 100u);
    const std::string label =
        between(page, "rotate(-40)\" text-anchor=\"end\"><title>" + name + "</title>", "</text>");
    EXPECT_TRUE(label.starts_with("start-") && label.ends_with("-end")) << label;
    EXPECT_NE(page.find("<h2 title=\"" + name + "\">Run " + cell + "</h2>"), std::string::npos);
}

// Whatever the input, the page stays small: many runs with long names, clusters with long
// names, and far more clusters than it draws.
TEST_F(ReportDetail, ThePageStaysSmall) {
    std::string truth;
    // The 2000 reads fall into 300 labels by remainder, 6 or 7 reads each, and each label is over
    // 500 characters long.
    for (int read = 0; read < 2000; ++read) {
        truth += "read" + std::to_string(read) + "\t" + std::string(500, 'L') +
                 std::to_string(read % 300) + "\n";
    }
    writeFile(in("truth.tsv"), truth);
    std::vector<std::string> arguments = {"truth:" + in("truth.tsv")};
    // All 60 runs read the same file as the reference; only their names, of more than 200
    // characters, tell them apart.
    for (int r = 0; r < 60; ++r)
        arguments.push_back(std::string(200, 'r') + std::to_string(r) +
                            "=truth:" + in("truth.tsv"));
    arguments.insert(arguments.end(), {"--html", in("p.html")});
    const ProgramRun run = report(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto size = fs::file_size(in("p.html"));
    // The limit is 5 MiB. Writing each of the 300 labels just once per run would take 300 x 500 x
    // 60, about 9 million bytes, so a page that drew everything could not pass.
    EXPECT_LT(size, 5u << 20);
    const std::string page = slurp(in("p.html"));
    // Sixty runs exceed both limits, 50 in one place and 10 in the other, and in each the page has
    // to say that it leaves some out.
    EXPECT_NE(page.find("draws the first 50 of 60 runs"), std::string::npos);
    EXPECT_NE(page.find("first 10 of 60 runs"), std::string::npos);
}

}  // namespace
}  // namespace clusterscore
