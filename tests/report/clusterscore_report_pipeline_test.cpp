// End-to-end: clusterscore-report as a pipeline's step, typed in a shell: -o's table, -q's
// standard error, --runs-from's list of runs and --multiqc's MultiQC tables, their errors, and
// that a call that fails or is stopped leaves every file to write as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "comparing/report_columns.hpp"
#include "support/run_binary.hpp"
#include "support/test_folder.hpp"

namespace clusterscore {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::runProgram;
using test_support::slurp;
using test_support::StartedProgram;
using test_support::writeFile;

const std::string kReport = REPORT_BINARY;
const std::string kPrograms = fs::path(kReport).parent_path().string();
const std::string kProgram = "clusterscore-report: ";

struct Case {
    std::string command;  // typed in the test's folder, the programs first on PATH
    int status;
    std::string errLine;  // the start of a line of standard error
};

class ReportPipeline : public test_support::TestFolder {
  protected:
    void SetUp() override {
        TestFolder::SetUp();
        writeFile(in("ref.txt"), "1 2 3\n4 5\n6 7 8 9\n");
        writeFile(in("run.txt"), "1 2\n3 4 5\n6 7 8 9\n");
        writeFile(in("other.txt"), "1 2 3 4 5\n6 7\n8 9\n");
        writeFile(in("empty.txt"), "");
    }

    ProgramRun typed(const std::string& command, const std::string& input = "") const {
        return runProgram({"/bin/bash", "-c", "export PATH=\"$1:$PATH\" && cd \"$0\" && " + command,
                           dir_.string(), kPrograms},
                          input, "", 60);
    }

    void expectCases(const std::vector<Case>& cases) const {
        for (const Case& expected : cases) {
            SCOPED_TRACE(expected.command);
            const ProgramRun run = typed(expected.command);
            EXPECT_EQ(run.status, expected.status) << run.err;
            EXPECT_TRUE(run.err.starts_with(expected.errLine) ||
                        run.err.find("\n" + expected.errLine) != std::string::npos)
                << run.err;
            EXPECT_EQ(run.out, "");
        }
    }

    // What the folder holds: each regular file's content, and what other things are.
    std::map<std::string, std::string> contents() const {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            found[name] = entry.is_regular_file() ? slurp(entry.path()) : "<not a file>";
        }
        return found;
    }
};

TEST_F(ReportPipeline, OutputWritesTheTableThatTheCallWouldPrint) {
    // Each format in turn replaces the file, an earlier report in another format; so does
    // "-o -" print, and an empty file may be replaced.
    writeFile(in("table"), "");
    for (const std::string format : {"tsv", "json", "text", "tsv"}) {
        SCOPED_TRACE(format);
        const std::string call =
            "clusterscore-report -f " + format + " ref.txt run.txt b=other.txt";
        const ProgramRun printed = typed(call);
        ASSERT_EQ(printed.status, 0) << printed.err;
        const ProgramRun written = typed(call + " -o table");
        EXPECT_EQ(written.status, 0) << written.err;
        EXPECT_EQ(written.out, "");
        EXPECT_EQ(written.err, printed.err);
        EXPECT_EQ(slurp(in("table")), printed.out);
        EXPECT_EQ(typed(call + " --output=-").out, printed.out);
    }
    // With -o FILE, standard output is not needed, closed or not.
    const ProgramRun closed = typed("clusterscore-report ref.txt run.txt -o table >&-");
    EXPECT_EQ(closed.status, 0) << closed.err;
}

TEST_F(ReportPipeline, OutputAndMultiqcRefuseWhatTheyMayNotReplace) {
    writeFile(in("notes.txt"), "my notes\n");
    writeFile(in("ref_mqc.tsv"), "1 2 3\n4 5\n6 7 8 9\n");
    const auto before = contents();
    expectCases({
        {"clusterscore-report ref.txt run.txt -o ref.txt", 2,
         kProgram +
             "--output \"ref.txt\" would replace the input \"ref.txt\": give it another file"},
        {"clusterscore-report ref.txt run.txt -o ./run.txt", 2,
         kProgram + "--output \"./run.txt\" would replace the input \"run.txt\""},
        {"clusterscore-report ref_mqc.tsv run.txt --multiqc ref_mqc.tsv", 2,
         kProgram + "--multiqc \"ref_mqc.tsv\" would replace the input \"ref_mqc.tsv\""},
        {"clusterscore-report run.txt - -o ref.txt < ref.txt", 2,
         kProgram + "--output \"ref.txt\" would replace standard input, which the input \"-\" "
                    "reads: give it another file"},
        {"clusterscore-report ref.txt run.txt -o notes.txt", 2,
         kProgram + "--output \"notes.txt\" would replace a file that is not an earlier report: "
                    "give --force to replace it, or remove it first"},
        {"clusterscore-report ref.txt run.txt --multiqc s_mqc.tsv --per-cluster notes.txt", 2,
         kProgram + "--per-cluster \"notes.txt\" would replace a file that is not"},
        {"clusterscore-report ref.txt run.txt -o t.tsv --multiqc ./t_mqc.tsv --html t_mqc.tsv", 2,
         kProgram + "--html \"t_mqc.tsv\" and --multiqc \"./t_mqc.tsv\" name the same file: give "
                    "each its own"},
        {"clusterscore-report ref.txt run.txt -o ''", 2,
         kProgram + "--output needs a file, or \"-\""},
    });
    EXPECT_EQ(contents(), before);
    const ProgramRun forced = typed("clusterscore-report ref.txt run.txt -o notes.txt --force");
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_TRUE(slurp(in("notes.txt")).starts_with("run\treads\t"));
}

// -o's table and --multiqc's appear whole when the call succeeds, and are left as they were,
// with nothing else made, when it fails, cannot print, or is stopped.
TEST_F(ReportPipeline, AFailedCallLeavesEveryOutputAsItWas) {
    ASSERT_EQ(typed("clusterscore-report -f json ref.txt other.txt -o t.json --multiqc "
                    "s_mqc.tsv --html p.html")
                  .status,
              0);
    ASSERT_EQ(typed("clusterscore-report ref.txt other.txt --multiqc s_mqc.json").status, 0);
    const auto before = contents();
    const std::string outputs = " -o t.json --multiqc s_mqc.tsv --html p.html";
    for (const std::string runs : {"run.txt missing.txt", "run.txt empty.txt", "empty.txt"}) {
        SCOPED_TRACE(runs);
        const ProgramRun failed = typed("clusterscore-report ref.txt " + runs + outputs);
        EXPECT_EQ(failed.status, 1) << failed.err;
        EXPECT_EQ(contents(), before);
    }
    const ProgramRun full =
        typed("clusterscore-report ref.txt run.txt --multiqc s_mqc.json > /dev/full");
    EXPECT_EQ(full.status, 1) << full.err;
    EXPECT_EQ(contents(), before);

    ASSERT_EQ(::mkfifo(in("slow").c_str(), 0600), 0);
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        StartedProgram call(
            {kReport, in("ref.txt"), in("slow"), "-o", in("t.json"), "--multiqc", in("s_mqc.tsv")},
            in("../log" + std::to_string(::getpid())));
        // The staging folder is made before the inputs are opened: the call waits on the FIFO.
        bool staged = false;
        for (int i = 0; i < 1000 && !staged; ++i) {
            for (const auto& entry : fs::directory_iterator(dir_))
                staged = staged || entry.path().filename().string().starts_with(".clusterscore-");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(staged);
        call.signal(number);
        EXPECT_EQ(call.wait(), 128 + number);
        auto now = contents();
        now.erase("slow");
        EXPECT_EQ(now, before);
    }
    const ProgramRun done = typed("clusterscore-report -q ref.txt run.txt" + outputs);
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_NE(slurp(in("t.json")), before.at("t.json"));
    EXPECT_NE(slurp(in("s_mqc.tsv")), before.at("s_mqc.tsv"));
}

TEST_F(ReportPipeline, QuietLeavesWarningsAndErrors) {
    const ProgramRun quiet = typed("clusterscore-report -q ref.txt run.txt");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, typed("clusterscore-report ref.txt run.txt").out);
    // The note on a pipe goes; the warning on one file given twice stays.
    EXPECT_NE(typed("clusterscore-report ref.txt <(cat run.txt)").err.find("note: the pipe"),
              std::string::npos);
    EXPECT_EQ(typed("clusterscore-report --quiet ref.txt <(cat run.txt)").err, "");
    EXPECT_EQ(typed("clusterscore-report -q ref.txt run.txt ./run.txt").err,
              kProgram +
                  "warning: runs \"run.txt\" and \"./run.txt\" are one file: it is read and "
                  "scored twice\n");
    // The engine's warning on a truth table given after a tool's output stays too.
    const std::string fixtures = FIXTURE_DIR "/convert/";
    const ProgramRun swapped = typed("clusterscore-report -q cdhit:" + fixtures +
                                     "run.clstr truth:" + fixtures + "truth.tsv");
    EXPECT_EQ(swapped.status, 0) << swapped.err;
    EXPECT_TRUE(swapped.err.starts_with(kProgram + "warning: ")) << swapped.err;
    EXPECT_EQ(swapped.err.find("reads in"), std::string::npos) << swapped.err;
    const ProgramRun missing = typed("clusterscore-report -q ref.txt missing.txt");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, kProgram + "missing.txt: No such file or directory\n");
}

TEST_F(ReportPipeline, RunsFromReadsTheRunsOfAList) {
    writeFile(in("list.txt"), "# the runs\n\n  run.txt  \nb=other.txt\r\n\t# done\n");
    const ProgramRun listed = typed("clusterscore-report ref.txt --runs-from list.txt");
    EXPECT_EQ(listed.status, 0) << listed.err;
    const ProgramRun given = typed("clusterscore-report ref.txt run.txt b=other.txt");
    EXPECT_EQ(listed.out, given.out);
    EXPECT_EQ(listed.err, given.err);
    // After the runs of the command line, wherever the option stands.
    EXPECT_EQ(typed("clusterscore-report --runs-from list.txt ref.txt other.txt").out,
              typed("clusterscore-report ref.txt other.txt run.txt b=other.txt").out);
    // From standard input, compressed or not.
    EXPECT_EQ(typed("clusterscore-report ref.txt --runs-from - < list.txt").out, given.out);
    EXPECT_EQ(typed("gzip -c list.txt > list.txt.gz && clusterscore-report ref.txt --runs-from "
                    "list.txt.gz")
                  .out,
              given.out);
    // A run's file is found from the current directory, not from the list's folder.
    fs::create_directory(in("lists"));
    writeFile(in("lists/run.txt"), "1 2 3 4 5 6 7 8 9\n");
    writeFile(in("lists/list.txt"), "run.txt\nb=other.txt\n");
    EXPECT_EQ(typed("clusterscore-report ref.txt --runs-from lists/list.txt").out, given.out);
}

TEST_F(ReportPipeline, RunsFromErrorsNameTheListAndTheLine) {
    writeFile(in("bad.txt"), "run.txt\n\nvsearch:run.uc\n");
    writeFile(in("unnamed.txt"), "# runs\n=run.txt\n");
    writeFile(in("dash.txt"), "run.txt\n-\n");
    writeFile(in("gone.txt"), "run.txt\nmissing.txt\n");
    writeFile(in("none.txt"), "# no run yet\n\n");
    expectCases({
        {"clusterscore-report ref.txt --runs-from missing.txt", 1,
         kProgram + "missing.txt: No such file or directory\n"},
        {"clusterscore-report ref.txt --runs-from .", 1, kProgram + ".: "},
        {"clusterscore-report ref.txt --runs-from bad.txt", 2,
         kProgram + "bad.txt:3: unknown format \"vsearch\""},
        {"clusterscore-report ref.txt --runs-from unnamed.txt", 2,
         kProgram + "unnamed.txt:2: run name \"\" in \"=run.txt\" is empty"},
        {"clusterscore-report ref.txt --runs-from gone.txt", 1,
         kProgram + "missing.txt: No such file or directory\n"},
        {"clusterscore-report ref.txt --runs-from - < dash.txt", 2,
         kProgram + "standard input:2: \"-\" reads standard input, which holds this list"},
        {"clusterscore-report - --runs-from - < bad.txt", 2,
         kProgram + "standard input (\"-\") can be read only once: --runs-from - reads"},
        {"clusterscore-report ref.txt - --runs-from dash.txt < run.txt", 2,
         kProgram + "standard input (\"-\") can be read only once"},
        {"clusterscore-report --runs-from bad.txt", 2, kProgram + "no reference given"},
        {"clusterscore-report ref.txt --runs-from none.txt", 2,
         kProgram + "no run given: the list of --runs-from holds none"},
        {"clusterscore-report ref.txt --runs-from bad.txt --runs-from none.txt", 2, kProgram},
    });
}

TEST_F(ReportPipeline, MultiqcTakesOnlyTheNamesMultiqcLooksFor) {
    expectCases({
        {"clusterscore-report ref.txt run.txt --multiqc scores.tsv", 2,
         kProgram + "--multiqc \"scores.tsv\": MultiQC reads a table only from a file whose name "
                    "ends in _mqc.tsv or _mqc.json: give, say, \"scores_mqc.tsv\"\n"},
        {"clusterscore-report ref.txt run.txt --multiqc out/scores_mqc.txt", 2,
         kProgram + "--multiqc \"out/scores_mqc.txt\": MultiQC reads a table only from a file "
                    "whose name ends in _mqc.tsv or _mqc.json: give, say, \"out/scores_mqc.tsv\""},
        {"clusterscore-report ref.txt run.txt --multiqc -", 2, kProgram + "--multiqc \"-\": "},
        {"clusterscore-report ref.txt run.txt --multiqc s_mqc.tsv.gz", 2,
         kProgram + "--multiqc \"s_mqc.tsv.gz\": "},
    });
    EXPECT_FALSE(fs::exists(in("scores.tsv")));
}

// Both forms describe every column of the report's list but the run's name, which names the
// row, and hold every run's cells; the reference's name is shown as text in MultiQC's page.
TEST_F(ReportPipeline, MultiqcTablesDescribeEveryColumnAndHoldEveryRun) {
    writeFile(in("a<b>.txt"), slurp(in("ref.txt")));
    const std::string call = "clusterscore-report 'a<b>.txt' run.txt 'say \"hi\"=other.txt'";
    const ProgramRun tsv = typed(call + " --multiqc s_mqc.tsv");
    ASSERT_EQ(tsv.status, 0) << tsv.err;
    const std::string table = slurp(in("s_mqc.tsv"));
    const std::size_t data = table.find("\nrun\t");
    ASSERT_NE(data, std::string::npos) << table;
    // The configuration in '#' lines, then the report's tsv as it is.
    EXPECT_EQ(table.substr(data + 1), tsv.out);
    const std::string config = table.substr(0, data + 1);
    for (std::size_t at = 0; at < config.size(); at = config.find('\n', at) + 1)
        EXPECT_EQ(config[at], '#') << config.substr(at, config.find('\n', at) - at);
    EXPECT_TRUE(
        config.starts_with("# id: \"clusterscore_report\"\n# section_name: "
                           "\"Clustering scores\"\n"))
        << config;
    EXPECT_NE(config.find("# plot_type: \"table\"\n"), std::string::npos);
    EXPECT_NE(config.find("reference a&lt;b&gt;.txt (9 reads in 3 clusters)"), std::string::npos);

    const ProgramRun json = typed(call + " --multiqc s_mqc.json");
    ASSERT_EQ(json.status, 0) << json.err;
    const std::string object = slurp(in("s_mqc.json"));
    EXPECT_TRUE(object.starts_with("{\n  \"id\": \"clusterscore_report\",\n")) << object;
    EXPECT_NE(object.find("\n    \"run.txt\": {\"reads\": 9, \"clusters\": 3, "),
              std::string::npos);
    EXPECT_NE(object.find("\n    \"say \\\"hi\\\"\": {\"reads\": 9, \"clusters\": 3, "),
              std::string::npos);

    for (const report::ReportColumn& column : report::reportColumns()) {
        SCOPED_TRACE(column.name);
        const std::string name(column.name), description(column.description);
        if (std::holds_alternative<std::string report::RunRow::*>(column.field)) {
            EXPECT_NE(config.find("#   col1_header: \"" + name + "\"\n"), std::string::npos);
            continue;
        }
        const bool count = std::holds_alternative<std::uint64_t report::RunRow::*>(column.field);
        const std::string shown = count ? "#     min: 0\n#     format: \"{:,.0f}\"\n"
                                        : "#     min: 0\n#     max: 1\n#     format: \"{:,.3f}\"\n";
        EXPECT_NE(config.find("\n#   " + name + ":\n#     title: \"" + name +
                              "\"\n#     description: \"" + description + "\"\n" + shown),
                  std::string::npos)
            << config;
        EXPECT_NE(object.find("\n    \"" + name + "\": {\"title\": \"" + name +
                              "\", \"description\": \"" + description + "\", \"min\": 0, "),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace clusterscore
