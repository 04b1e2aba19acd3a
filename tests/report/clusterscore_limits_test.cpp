// End-to-end: the built clusterscore-report and clusterscore-convert under the limits a shell
// sets with ulimit: on processes, which every thread counts against, and on the size of a file.
// Each call either does what it does without the limit, or fails with status 1 and a message
// that says why, leaving no file of its own behind; none aborts or dies of a signal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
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
const std::string kSetpriv = "/usr/bin/setpriv";

const std::string kNoThreadForReport =
    "clusterscore-report: cannot start a thread: Resource temporarily unavailable; lower "
    "--threads, or raise the limit on processes (ulimit -u)\n";
const std::string kNoThreadForConvert =
    "clusterscore-convert: cannot start a thread: Resource temporarily unavailable; raise the "
    "limit on processes (ulimit -u)\n";

class UnderLimits : public test_support::TestFolder {
  protected:
    // Inputs large enough that every step that may take threads takes them: a truth table and
    // a run of 100000 reads, their cluster files and their read_ids.tsv.
    void SetUp() override {
        TestFolder::SetUp();
        std::string truth, run;
        for (int i = 0; i < 100'000; ++i) {
            truth += "read_" + std::to_string(i) + "\tc" + std::to_string(i % 500) + "\n";
            run += "read_" + std::to_string(i) + "\tk" + std::to_string(i * 7 % 300) + "\n";
        }
        writeFile(in("truth.tsv"), truth);
        writeFile(in("run.tsv"), run);
        const ProgramRun converted = runProgram(
            {kConvert, "-o", in("numbered"), "truth:" + in("truth.tsv"), "truth:" + in("run.tsv")});
        ASSERT_EQ(converted.status, 0) << converted.err;
        // Written by the calls, as whichever user runs them.
        fs::create_directory(in("out"));
        fs::permissions(dir_, fs::perms::all);
        fs::permissions(in("out"), fs::perms::all);
    }

    // Runs `argv` after `ulimit LIMIT` in a shell: as user nobody where the tests run as root,
    // whom the limit on processes does not hold. In a sanitized build the leak check is left
    // out: it needs a thread of its own at exit, which the limit may refuse.
    static ProgramRun limited(const std::string& limit, std::vector<std::string> argv) {
        std::vector<std::string> shell = {
            "/bin/bash", "-c",
            "ulimit " + limit +
                "; ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 exec \"$@\"",
            "bash"};
        if (::geteuid() == 0) {
            shell.insert(shell.begin(),
                         {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
        }
        shell.insert(shell.end(), argv.begin(), argv.end());
        return runProgram(shell);
    }

    bool canDropRoot() const { return ::geteuid() != 0 || fs::exists(kSetpriv); }

    std::vector<std::string> leftIn(const std::string& folder) const {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(in(folder)))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        return left;
    }
};

// Under a range of limits on processes, from one that leaves no thread to start to one that
// leaves room for them all, a report with its per-cluster table and page, on named inputs and
// on cluster files, prints the report of a call without the limit, or fails cleanly.
TEST_F(UnderLimits, OfProcessesTheReportScoresOrSaysItCannotStartAThread) {
    if (!canDropRoot()) GTEST_SKIP() << "running as root without setpriv to run as another user";
    const struct {
        const char* form;
        std::vector<std::string> inputs;
    } cases[] = {
        {"named", {"truth:" + in("truth.tsv"), "truth:" + in("run.tsv"), "truth:" + in("run.tsv")}},
        {"cluster files",
         {in("numbered/truth.tsv.clusters"), in("numbered/run.tsv.clusters"),
          in("numbered/run.tsv.clusters")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        std::vector<std::string> call = {kReport,
                                         "-t",
                                         "16",
                                         "--per-cluster",
                                         in("out/table.tsv"),
                                         "--html",
                                         in("out/page.html")};
        call.insert(call.end(), c.inputs.begin(), c.inputs.end());
        const ProgramRun free = runProgram(call);
        ASSERT_EQ(free.status, 0) << free.err;
        bool refused = false;
        for (const int processes : {1, 2, 3, 4, 6, 8, 12, 16, 20, 24, 28, 32, 48}) {
            SCOPED_TRACE("ulimit -u " + std::to_string(processes));
            fs::remove_all(in("out/table.tsv"));
            fs::remove_all(in("out/page.html"));
            const ProgramRun run = limited("-u " + std::to_string(processes), call);
            EXPECT_EQ(run.err.find("internal error"), std::string::npos) << run.err;
            if (run.status == 0) {
                EXPECT_EQ(run.out, free.out);
                EXPECT_EQ(leftIn("out"), (std::vector<std::string>{"page.html", "table.tsv"}));
                continue;
            }
            refused = true;
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_NE(run.err.find(kNoThreadForReport), std::string::npos) << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(leftIn("out"), std::vector<std::string>{});
        }
        EXPECT_TRUE(refused) << "no limit kept a thread from starting";
    }
}

// The converter continuing a large read_ids.tsv, on threads of its own, writes what it writes
// without the limit, or fails cleanly, its output folder never made.
TEST_F(UnderLimits, OfProcessesTheConverterConvertsOrSaysItCannotStartAThread) {
    if (!canDropRoot()) GTEST_SKIP() << "running as root without setpriv to run as another user";
    const auto call = [&](const std::string& folder) {
        return std::vector<std::string>{kConvert,
                                        "-o",
                                        in(folder),
                                        "-i",
                                        in("numbered/read_ids.tsv"),
                                        "truth:" + in("run.tsv"),
                                        "truth:" + in("truth.tsv")};
    };
    const ProgramRun free = runProgram(call("free"));
    ASSERT_EQ(free.status, 0) << free.err;
    bool refused = false;
    for (const int processes : {1, 2, 3, 4, 6, 8, 12}) {
        SCOPED_TRACE("ulimit -u " + std::to_string(processes));
        fs::remove_all(in("out/converted"));
        const ProgramRun run = limited("-u " + std::to_string(processes), call("out/converted"));
        EXPECT_EQ(run.err.find("internal error"), std::string::npos) << run.err;
        if (run.status == 0) {
            for (const char* file : {"read_ids.tsv", "run.tsv.clusters", "truth.tsv.clusters"}) {
                EXPECT_EQ(slurp(in("out/converted/") + file), slurp(in("free/") + file)) << file;
            }
            continue;
        }
        refused = true;
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(kNoThreadForConvert), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(in("out/converted")));
        EXPECT_EQ(leftIn("out"), std::vector<std::string>{});
    }
    EXPECT_TRUE(refused) << "no limit kept a thread from starting";
}

// At a limit of one block of 512 bytes on a file's size, an output that needs more is a write
// error that names it, status 1, and nothing of the call is left: no staging, no folder made.
TEST_F(UnderLimits, OfFileSizesAnOutputTooLargeIsAWriteError) {
    const struct {
        std::vector<std::string> call;
        std::string message;
    } cases[] = {
        {{kReport, "--per-cluster", in("out/table.tsv"), "truth:" + in("truth.tsv"),
          "truth:" + in("run.tsv")},
         "clusterscore-report: " + in("out/table.tsv") + ": File too large\n"},
        {{kReport, "--html", in("out/page.html"), "truth:" + in("truth.tsv"),
          "truth:" + in("run.tsv")},
         "clusterscore-report: " + in("out/page.html") + ": File too large\n"},
        {{kConvert, "-o", in("out/converted"), "truth:" + in("truth.tsv")},
         "clusterscore-convert: " + in("out/converted/truth.tsv.clusters") + ": File too large\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call[1] + " " + c.call[2]);
        const ProgramRun run = limited("-f 1", c.call);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(leftIn("out"), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace clusterscore
