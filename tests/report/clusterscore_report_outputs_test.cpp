// End-to-end: what clusterscore-report's --per-cluster and --html may replace, and that the
// files of a call are all in place when it succeeds and all as they were when it does not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.hpp"
#include "support/test_folder.hpp"
#include "system/folder_lock.hpp"

namespace clusterscore {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::runProgram;
using test_support::slurp;
using test_support::StartedProgram;
using test_support::writeFile;

const std::string kReport = REPORT_BINARY;
const std::string kTableHeader = "run\tside\tcluster\tsize\tbest\toverlap\tpartners\tlacking\n";
const std::string kStagingPrefix = ".clusterscore-report.";

// A page without the line that shows the command that made it, for comparing pages of calls
// given their outputs' paths differently.
std::string withoutCall(const std::string& page) {
    const std::size_t call = page.find("<p class=\"call\">");
    if (call == std::string::npos) return page;
    return page.substr(0, call) + page.substr(page.find('\n', call) + 1);
}

// Waits, a few seconds at most, for `ready`; whether it came.
bool waitFor(const std::function<bool()>& ready) {
    for (int i = 0; i < 1000; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ready();
}

// Gives `text` to the FIFO at `path` once a reader has opened it, waiting a few seconds at
// most for one; whether it was given. A call that ends before it opens the FIFO leaves the
// test failing, not hanging.
bool feedFifo(const std::string& path, const std::string& text) {
    int fd = -1;
    if (!waitFor([&] { return (fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }))
        return false;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return written;
}

// Reads what a FIFO is given until its writer closes it, on a thread of its own.
class FifoReader {
  public:
    explicit FifoReader(const std::string& path)
        : thread_([this, path] {
              const int fd = ::open(path.c_str(), O_RDONLY);
              char block[65536];
              for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;)
                  text_.append(block, static_cast<std::size_t>(got));
              ::close(fd);
          }) {}
    // What it read, once the writer closed the FIFO.
    const std::string& text() {
        if (thread_.joinable()) thread_.join();
        return text_;
    }
    ~FifoReader() {
        if (thread_.joinable()) thread_.join();
    }

  private:
    std::string text_;
    std::thread thread_;
};

// The status of `argv` run with its standard output a pipe whose reading end is closed.
int statusIntoAClosedPipe(const std::vector<std::string>& argv) {
    test_support::RunOptions options;
    options.output = test_support::StandardOutput::closedPipe;
    options.timeoutSeconds = 60;
    return test_support::runProgram(argv, options).status;
}

class ReportOutputs : public test_support::TestFolder {
  protected:
    void SetUp() override {
        TestFolder::SetUp();
        writeFile(in("ref.txt"), "1 2 3\n4 5\n6 7 8 9\n");
        writeFile(in("run.txt"), "1 2\n3 4 5\n6 7 8 9\n");
        writeFile(in("other.txt"), "1 2 3 4 5\n6 7\n8 9\n");
    }

    static ProgramRun report(std::vector<std::string> arguments,
                             const std::string& stdoutPath = "") {
        arguments.insert(arguments.begin(), kReport);
        return runProgram(arguments, "", stdoutPath, 60);
    }
    // Runs the script with bash in the test's folder, the report's path as $R.
    ProgramRun shell(const std::string& script) const {
        return runProgram(
            {"/bin/bash", "-c", "cd \"$1\" && R=\"$2\" && " + script, "bash", in("."), kReport}, "",
            "", 60);
    }

    // What the folder holds: each regular file's content, and what other things are.
    std::map<std::string, std::string> contents(const std::string& folder = ".") const {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::directory_iterator(in(folder))) {
            const std::string name = entry.path().filename().string();
            if (entry.is_symlink()) {
                found[name] = "<link>";
            } else if (entry.is_regular_file()) {
                found[name] = slurp(entry.path());
            } else {
                found[name] = entry.is_directory() ? "<folder>" : "<other>";
            }
        }
        return found;
    }
    std::vector<std::string> stagingFolders(const std::string& folder = ".") const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(in(folder))) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(kStagingPrefix)) found.push_back(name);
        }
        return found;
    }

    // The table and the page of `run` against ref.txt, as a call writes them to new files.
    std::pair<std::string, std::string> outputsOf(const std::string& run) {
        const ProgramRun made = report(
            {in("ref.txt"), in(run), "--per-cluster", in("made.tsv"), "--html", in("made.html")});
        EXPECT_EQ(made.status, 0) << made.err;
        std::pair<std::string, std::string> outputs{slurp(in("made.tsv")), slurp(in("made.html"))};
        fs::remove(in("made.tsv"));
        fs::remove(in("made.html"));
        return outputs;
    }
};

// A path after --per-cluster or --html that holds anything but an earlier output of the same
// option is refused before anything is read or written: the truth file that a user meant as
// the reference, or the other option's output.
TEST_F(ReportOutputs, AFileThatIsNoEarlierOutputIsRefused) {
    const auto [table, page] = outputsOf("run.txt");
    writeFile(in("table.tsv"), table);
    writeFile(in("page.html"), page);
    const auto before = contents();
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"the reference taken for the table's file",
         {"--per-cluster", in("ref.txt"), in("run.txt"), in("other.txt")},
         "--per-cluster \"" + in("ref.txt") +
             "\" would replace a file that is not an earlier "
             "per-cluster table: give --force to replace it, or remove it first"},
        {"the reference taken for the page's file",
         {"--html", in("ref.txt"), in("run.txt"), in("other.txt")},
         "--html \"" + in("ref.txt") +
             "\" would replace a file that is not an earlier report "
             "page: give --force to replace it, or remove it first"},
        {"a page where the table goes",
         {in("ref.txt"), in("run.txt"), "--per-cluster", in("page.html")},
         "not an earlier per-cluster table"},
        {"a table where the page goes",
         {in("ref.txt"), in("run.txt"), "--html", in("table.tsv")},
         "not an earlier report page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = report(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(contents(), before);
    }
}

// Earlier outputs of the option are replaced without asking: plain, compressed, pages as
// this and earlier versions wrote them, and an empty file (as mktemp makes one). --force lets
// either replace any regular file, never a folder.
TEST_F(ReportOutputs, EarlierOutputsAndForceReplace) {
    const auto [table, page] = outputsOf("run.txt");
    const auto [otherTable, otherPage] = outputsOf("other.txt");
    ASSERT_NE(table, otherTable);
    struct Case {
        const char* what;
        std::string old;
        std::string option;
        std::string file;
        bool force;
    };
    const std::vector<Case> cases = {
        {"an earlier table", otherTable, "--per-cluster", "t.tsv", false},
        {"an earlier page", otherPage, "--html", "p.html", false},
        {"a page with the generator's name",
         "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"generator\" content=\"clusterscore-report 0.9\">\n<title>x</title>\n",
         "--html", "p.html", false},
        {"an empty file for the table", "", "--per-cluster", "t.tsv", false},
        {"an empty file for the page", "", "--html", "p.html", false},
        {"any file, forced", "my notes\n", "--per-cluster", "t.tsv", true},
        {"a table where the page goes, forced", otherTable, "--html", "p.html", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(in(c.file), c.old);
        std::vector<std::string> arguments = {in("ref.txt"), in("run.txt"), c.option, in(c.file)};
        if (c.force) arguments.push_back("--force");
        const ProgramRun run = report(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        if (c.option == "--html") {
            EXPECT_TRUE(withoutCall(slurp(in(c.file))) == withoutCall(page));
        } else {
            EXPECT_EQ(slurp(in(c.file)), table);
        }
        fs::remove(in(c.file));
        EXPECT_EQ(stagingFolders(), std::vector<std::string>{});
    }

    // A compressed table is known by its inflated header.
    for (int call = 0; call < 2; ++call) {
        const ProgramRun run = report({in("ref.txt"), in(call == 0 ? "other.txt" : "run.txt"),
                                       "--per-cluster", in("t.tsv.gz")});
        ASSERT_EQ(run.status, 0) << run.err;
    }

    fs::create_directory(in("folder"));
    const ProgramRun run =
        report({in("ref.txt"), in("run.txt"), "--force", "--per-cluster", in("folder")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("is a folder"), std::string::npos) << run.err;
}

// A FIFO, a process substitution and /dev/stdout are written in place once the call has done
// its work, and never replaced; a failed call writes nothing to them.
TEST_F(ReportOutputs, FifosAndDescriptorsAreWrittenInPlace) {
    const auto [table, page] = outputsOf("run.txt");
    ASSERT_EQ(::mkfifo(in("fifo").c_str(), 0600), 0);
    {
        FifoReader reader(in("fifo"));
        const ProgramRun run = report({in("ref.txt"), in("run.txt"), "--per-cluster", in("fifo")});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(reader.text(), table);
    }
    {
        FifoReader reader(in("fifo"));
        const ProgramRun run =
            report({in("ref.txt"), in("missing.txt"), "--per-cluster", in("fifo")});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(reader.text(), "") << "nothing from a failed call";
    }
    struct stat status {};
    ASSERT_EQ(::stat(in("fifo").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));

    const ProgramRun substituted = shell(
        "\"$R\" \"$PWD/ref.txt\" \"$PWD/run.txt\" --per-cluster >(cat > t.tsv) "
        "--html >(cat > p.html); wait $!");
    ASSERT_EQ(substituted.status, 0) << substituted.err;
    EXPECT_TRUE(waitFor([&] { return slurp(in("t.tsv")) == table; }));
    EXPECT_TRUE(waitFor([&] { return withoutCall(slurp(in("p.html"))) == withoutCall(page); }));

    // /dev/stdout shares standard output's place in the file: the table, then the report.
    writeFile(in("out.txt"), "");
    const ProgramRun toStdout =
        report({in("ref.txt"), in("run.txt"), "--per-cluster", "/dev/stdout"}, in("out.txt"));
    ASSERT_EQ(toStdout.status, 0) << toStdout.err;
    const std::string out = slurp(in("out.txt"));
    EXPECT_TRUE(out.starts_with(table)) << out;
    EXPECT_NE(out.find("\nrun\treads\t", table.size() - 1), std::string::npos) << out;

    EXPECT_EQ(stagingFolders(), std::vector<std::string>{});
}

// A device node given for the outputs stays the device, written through.
TEST_F(ReportOutputs, ADeviceIsWrittenThrough) {
    struct stat status {};
    const dev_t null = makedev(1, 3);
    if (::mknod(in("null").c_str(), S_IFCHR | 0666, null) != 0) {
        GTEST_SKIP() << "no device nodes here: " << std::strerror(errno);
    }
    const int probe = ::open(in("null").c_str(), O_WRONLY);
    if (probe < 0) GTEST_SKIP() << "device nodes cannot be opened here (nodev)";
    ::close(probe);
    ASSERT_EQ(::mknod(in("null2").c_str(), S_IFCHR | 0666, null), 0);
    const ProgramRun run =
        report({in("ref.txt"), in("run.txt"), "--html", in("null"), "--per-cluster", in("null2")});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* node : {"null", "null2"}) {
        ASSERT_EQ(::stat(in(node).c_str(), &status), 0);
        EXPECT_TRUE(S_ISCHR(status.st_mode));
        EXPECT_EQ(status.st_rdev, null);
    }
    EXPECT_EQ(stagingFolders(), std::vector<std::string>{});
}

// One file under two names for the two outputs, or an output that is the file an input reads
// on standard input, is a usage error, and nothing is written.
TEST_F(ReportOutputs, OneFileUnderTwoNamesIsRefused) {
    writeFile(in("a.out"), "");
    fs::create_symlink("a.out", in("link.out"));
    fs::create_hard_link(in("a.out"), in("hard.out"));
    const auto before = contents();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a.out", "./a.out"},     {"a.out", in("a.out")},
        {"a.out", "link.out"},    {"a.out", "hard.out"},
        {"new.out", "./new.out"}, {"new.out", "../" + dir_.filename().string() + "/new.out"},
    };
    for (const auto& [table, page] : cases) {
        SCOPED_TRACE(table + " and " + page);
        const ProgramRun run = shell("exec \"$R\" ref.txt run.txt --per-cluster '" + table +
                                     "' --html '" + page + "'");
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("name the same file: give each its own"), std::string::npos)
            << run.err;
        EXPECT_EQ(contents(), before);
    }

    writeFile(in("truth.tsv"), "r1\tA\nr2\tA\nr3\tB\n");
    writeFile(in("myrun.uc"),
              "C\t0\t2\t*\t*\t*\t*\t*\tr1\t*\nH\t0\t10\t100.0\t+\t0\t0\t=\tr2\tr1\n"
              "S\t1\t10\t*\t*\t*\t*\t*\tr3\t*\n");
    const std::string run = slurp(in("myrun.uc"));
    const ProgramRun refused = shell("exec \"$R\" truth:truth.tsv uc:- --html myrun.uc < myrun.uc");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--html \"myrun.uc\" would replace standard input, which the input "
                               "\"-\" reads: give it another file"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(slurp(in("myrun.uc")), run);
}

// A report that cannot be printed fails the call and leaves both earlier outputs as they were:
// a full disk, a closed standard output, a closed pipe (ending by SIGPIPE, as before).
TEST_F(ReportOutputs, AReportThatCannotBePrintedLeavesTheEarlierOutputs) {
    const auto [table, page] = outputsOf("other.txt");
    writeFile(in("t.tsv"), table);
    writeFile(in("p.html"), page);
    const auto before = contents();
    const std::vector<std::string> call = {kReport,         in("ref.txt"), in("run.txt"),
                                           "--per-cluster", in("t.tsv"),   "--html",
                                           in("p.html")};
    {
        const ProgramRun run = report({call.begin() + 1, call.end()}, "/dev/full");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("cannot write the report: No space left on device"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(contents(), before);
    }
    {
        const ProgramRun run = shell(
            "exec \"$R\" ref.txt run.txt --per-cluster t.tsv --html "
            "p.html >&-");
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(contents(), before);
    }
    EXPECT_EQ(statusIntoAClosedPipe(call), 128 + SIGPIPE);
    EXPECT_EQ(contents(), before);

    const ProgramRun run = report({call.begin() + 1, call.end()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(slurp(in("t.tsv")), table);
    EXPECT_NE(slurp(in("p.html")), page);
}

// A signal after the files were moved into place, while an in-place output is still being
// written (a FIFO nobody reads), puts the earlier files back.
TEST_F(ReportOutputs, ASignalAfterTheMovesPutsTheEarlierFilesBack) {
    std::string many;
    for (int read = 0; read < 40000; ++read)
        many += std::to_string(read) + "\n";
    writeFile(in("many.txt"), many);
    writeFile(in("p.html"), outputsOf("run.txt").second);
    ASSERT_EQ(::mkfifo(in("fifo").c_str(), 0600), 0);
    const auto before = contents();
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        StartedProgram call({kReport, in("many.txt"), in("many.txt"), "--html", in("p.html"),
                             "--per-cluster", in("fifo")},
                            in("../log" + std::to_string(::getpid())));
        // Opened and never read: the table, far larger than the pipe, stops the call there.
        const int reader = ::open(in("fifo").c_str(), O_RDONLY);
        ASSERT_GE(reader, 0);
        EXPECT_TRUE(waitFor([&] { return slurp(in("p.html")) != before.at("p.html"); }))
            << "the new page moved into place";
        call.signal(number);
        EXPECT_EQ(call.wait(), 128 + number);
        ::close(reader);
        EXPECT_EQ(contents(), before);
    }
}

// A folder of the outputs removed while the call runs fails the move there, and the other
// output, moved already, is put back.
TEST_F(ReportOutputs, AFailedMovePutsTheOtherOutputBack) {
    const auto [table, page] = outputsOf("other.txt");
    writeFile(in("t.tsv"), table);
    fs::create_directory(in("pages"));
    ASSERT_EQ(::mkfifo(in("slow").c_str(), 0600), 0);
    StartedProgram call({kReport, in("ref.txt"), in("slow"), "--per-cluster", in("t.tsv"), "--html",
                         in("pages/p.html")},
                        in("../log" + std::to_string(::getpid())));
    // The page's staging file is made before the inputs are opened.
    ASSERT_TRUE(waitFor([&] {
        const std::vector<std::string> folders = stagingFolders("pages");
        return folders.size() == 1 && !fs::is_empty(in("pages/" + folders[0]));
    }));
    fs::remove_all(in("pages"));
    ASSERT_TRUE(feedFifo(in("slow"), slurp(in("run.txt"))));
    EXPECT_EQ(call.wait(), 1);
    EXPECT_NE(slurp(call.log()).find("pages/p.html: No such file or directory"), std::string::npos)
        << slurp(call.log());
    EXPECT_EQ(slurp(in("t.tsv")), table);
    EXPECT_EQ(stagingFolders(), std::vector<std::string>{});
}

// A killed call leaves its staging folder, which the next call into the folder removes; a
// staging folder whose call still runs (its lock held) stays. Names up to the folder's limit
// work, since the staging files have short names of their own.
TEST_F(ReportOutputs, StagingFoldersOfEndedCallsAreRemoved) {
    ASSERT_EQ(::mkfifo(in("slow").c_str(), 0600), 0);
    {
        StartedProgram call({kReport, in("ref.txt"), in("slow"), "--per-cluster", in("t.tsv")},
                            in("../log" + std::to_string(::getpid())));
        ASSERT_TRUE(waitFor([&] { return stagingFolders().size() == 1; }));
        call.signal(SIGKILL);
        EXPECT_EQ(call.wait(), 128 + SIGKILL);
    }
    const std::vector<std::string> killed = stagingFolders();
    ASSERT_EQ(killed.size(), 1u);
    EXPECT_TRUE(fs::is_directory(in(killed[0])));

    const std::string running = in(kStagingPrefix + "1.alive0");
    fs::create_directory(running);
    fs::permissions(running, fs::perms::owner_all);
    writeFile(running + "/o0", "in the making");
    FolderLock lock;
    ASSERT_EQ(lock.take(running, FolderLock::Wait::no, FolderLock::Links::refuse), 0);

    const std::string page(250, 'p');
    const std::string table(255, 't');
    const ProgramRun run =
        report({in("ref.txt"), in("run.txt"), "--html", in(page), "--per-cluster", in(table)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(slurp(in(table)).starts_with(kTableHeader));
    EXPECT_TRUE(slurp(in(page)).starts_with("<!DOCTYPE html>"));
    EXPECT_EQ(stagingFolders(), std::vector<std::string>{kStagingPrefix + "1.alive0"});
    EXPECT_EQ(slurp(running + "/o0"), "in the making");

    const ProgramRun failed = report({in("ref.txt"), in("missing.txt"), "--per-cluster", in("x")});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(stagingFolders(), std::vector<std::string>{kStagingPrefix + "1.alive0"});
    lock.release();
}

}  // namespace
}  // namespace clusterscore
