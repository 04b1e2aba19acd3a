// End-to-end: the built tool on hostile inputs, outputs and failures, as a user would meet them.
//
// Every case ends with the exact report, or with one clean message on standard error, exit status
// 1 and nothing on standard output. Big inputs are generated while the tool reads them (a writer
// process feeds its standard input, given as /dev/stdin), so nothing big is ever stored; the
// tool's peak memory comes from wait4(). Under the sanitizer build (CLUSTERSCORE_SANITIZED) the
// big inputs still run, but their memory is not checked: the sanitizers' shadow memory and their
// quarantine of freed blocks are no measure of the tool's own. Input failures come from a shim
// preloaded into the tool, which a static tool (CLUSTERSCORE_STATIC_PROGRAMS) cannot load: that
// case is skipped there.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/reference_scorer.hpp"
#include "support/run_binary.hpp"

namespace clusterscore {
namespace {

const std::string kTool = CLUSTERSCORE_BINARY;
const std::string kEioShim = EIO_SHIM;

#ifdef CLUSTERSCORE_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#ifdef CLUSTERSCORE_STATIC_PROGRAMS
constexpr bool kStaticTool = true;
#else
constexpr bool kStaticTool = false;
#endif

// The tool's peak memory stays below `kilobytes` (not checked under the sanitizers).
void expectPeakBelow(long peakKilobytes, long kilobytes) {
    if (!kSanitized) {
        EXPECT_LT(peakKilobytes, kilobytes);
    }
}

std::string report(const char* sensitivity, const char* precision, const char* fMeasure) {
    return std::string("Sensitivity ") + sensitivity + "\nPrecision " + precision + "\nF-measure " +
           fMeasure + "\n";
}

// The report for the given counts, worked out as the tool is documented to.
std::string reportFor(std::uint64_t firstSum, std::uint64_t secondSum, std::uint64_t missing,
                      std::uint64_t secondTokens) {
    return reference::reportFromCounts(firstSum, secondSum, missing, secondTokens);
}

// ---------------------------------------------------------------------------------------------
// Running the tool

using test_support::ProgramRun;
using test_support::RunOptions;
using test_support::StandardOutput;
using test_support::writeAll;

RunOptions inputFrom(std::function<void(int)> writeInput) {
    RunOptions options;
    options.writeInput = std::move(writeInput);
    return options;
}

RunOptions withEnvironment(std::vector<std::string> environment) {
    RunOptions options;
    options.environment = std::move(environment);
    return options;
}

RunOptions outputTo(StandardOutput output, bool ignoreSigpipe = false) {
    RunOptions options;
    options.output = output;
    options.ignoreSigpipe = ignoreSigpipe;
    return options;
}

ProgramRun runTool(std::vector<std::string> arguments, const RunOptions& options = {}) {
    arguments.insert(arguments.begin(), kTool);
    return test_support::runProgram(arguments, options);
}

// A message is one line of printable ASCII, whatever bytes the input held.
void expectCleanMessage(const ProgramRun& run) {
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.back(), '\n');
    for (std::size_t i = 0; i + 1 < run.err.size(); ++i) {
        const auto byte = static_cast<unsigned char>(run.err[i]);
        EXPECT_TRUE(byte >= 0x20 && byte < 0x7f)
            << "byte " << static_cast<int>(byte) << " at " << i << " of the message";
    }
}

void expectFailure(const ProgramRun& run, const std::string& message) {
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "clusterscore: " + message + "\n");
    EXPECT_EQ(run.status, 1);
    expectCleanMessage(run);
}

void expectReport(const ProgramRun& run, const std::string& expected) {
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

// A directory of its own for each test, removed afterwards.
class HostileInput : public testing::Test {
  protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base ? base : "/tmp") + "/clusterscore-hostile-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string file(const std::string& name, const std::string& contents) const {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    std::string dir_;
};

// Writes `block` `times` times, then `tail`.
std::function<void(int)> repeated(std::string head, std::string block, std::size_t times,
                                  std::string tail) {
    return [=](int fd) {
        if (!writeAll(fd, head)) return;
        for (std::size_t i = 0; i < times; ++i) {
            if (!writeAll(fd, block)) return;
        }
        writeAll(fd, tail);
    };
}

constexpr long kMiB = 1024;  // ru_maxrss counts kilobytes

// ---------------------------------------------------------------------------------------------
// Big inputs

// 50 million tokens on one line, a million distinct reads among them. The line is 345 MB of text
// and would be 400 MB as 8-byte entries; the reads the tool must hold take 8 MB. The bound leaves
// room for four times that, the 64 MiB the reader may spend on repeats before thinning them, and
// the program itself.
TEST_F(HostileInput, OneLineOfFiftyMillionTokens) {
    constexpr std::size_t kDistinct = 1000000;
    constexpr std::size_t kRounds = 50;
    std::string block;
    for (std::size_t read = 0; read < kDistinct; ++read)
        block += std::to_string(read) + ' ';
    std::string clusters;
    for (int read = 0; read < 1000; ++read)
        clusters += std::to_string(read) + (read == 499 ? "\n" : " ");
    clusters += "\n";
    const ProgramRun run = runTool({"/dev/stdin", file("clusters.txt", clusters)},
                                   inputFrom(repeated("", block, kRounds, "\n")));
    // The one reference cluster shares 500 reads with each cluster; 999000 of its reads are
    // missing from the 1000 tokens of CLUSTERS.
    expectReport(run, reportFor(500, 1000, kDistinct - 1000, 1000));
    expectPeakBelow(run.maxRssKiB, 64 * kMiB + 4 * 8 * kDistinct / 1024 + 32 * kMiB);
}

// The same identifier 50 million times: the tool keeps one entry for it, so memory stays at
// the size of the program and its buffers.
TEST_F(HostileInput, OneIdentifierFiftyMillionTimes) {
    std::string block;
    for (int i = 0; i < 500000; ++i)
        block += "7 ";
    const ProgramRun run = runTool({file("reference.txt", "7\n"), "/dev/stdin"},
                                   inputFrom(repeated("", block, 100, "\n")));
    expectReport(run, reportFor(1, 1, 0, 50000000));
    EXPECT_EQ(run.out, report("2e-08", "2e-08", "2e-08"));
    expectPeakBelow(run.maxRssKiB, 24 * kMiB);
}

// Ten million lines of one read: ten million clusters, nine million nine hundred ninety-nine
// thousand nine hundred ninety-nine of them sharing nothing. The shared-read tables keep a row
// start per cluster (and the reader a cursor per row while filling them), 16 bytes a line; the
// bound holds that, so that a cost growing faster with the lines shows.
TEST_F(HostileInput, TenMillionLinesOfOneRead) {
    constexpr std::size_t kLines = 10000000;
    std::string block;
    for (int i = 0; i < 500000; ++i)
        block += "1\n";
    const ProgramRun run = runTool({file("reference.txt", "1\n"), "/dev/stdin"},
                                   inputFrom(repeated("", block, kLines / 500000, "")));
    expectReport(run, reportFor(1, 1, 0, kLines));
    EXPECT_EQ(run.out, report("1e-07", "1e-07", "1e-07"));
    expectPeakBelow(run.maxRssKiB, 16 * kLines / 1024 + 32 * kMiB);
}

// Tokens of 100 MB: the bad ones fail as soon as enough is known and the good ones are read in
// constant memory.
TEST_F(HostileInput, HundredMegabyteTokens) {
    const std::string block(1 << 20, '\0');
    const auto fill = [&](char c) { return std::string(block.size(), c); };
    const std::string reference = file("reference.txt", "5\n");
    struct Case {
        char filler;
        std::string tail;
        std::string message;  // empty: the report 1 1 1
    };
    const std::vector<Case> cases = {
        {'9', "\n",
         "/dev/stdin:2: read identifier \"" + std::string(48, '9') +
             "\"... is out of range (identifiers lie between -2147483648 and 2147483647)"},
        {'x', "5\n",
         "/dev/stdin:2: invalid read identifier \"" + std::string(48, 'x') +
             "\"...: it has no decimal digits"},
        {'\xff', "5\n",
         "/dev/stdin:2: invalid read identifier \"" +
             [] {
                 std::string escaped;
                 for (int i = 0; i < 48; ++i)
                     escaped += "\\xff";
                 return escaped;
             }() +
             "\"...: it has no decimal digits"},
        {'0', "5\n", ""},   // leading zeros
        {'\t', "5\n", ""},  // leading white space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("filler ") + std::to_string(static_cast<unsigned char>(c.filler)));
        const ProgramRun run = runTool({"/dev/stdin", reference},
                                       inputFrom(repeated("5\n", fill(c.filler), 100, c.tail)));
        if (c.message.empty()) {
            expectReport(run, report("1", "1", "1"));
        } else {
            expectFailure(run, c.message);
        }
        expectPeakBelow(run.maxRssKiB, 16 * kMiB);
    }
}

// ---------------------------------------------------------------------------------------------
// Odd bytes in tokens

// CLUSTERS holds one token, compared with the reference "5": a token read as 5 scores 1 1 1.
TEST_F(HostileInput, OddBytesAtEveryPositionOfAToken) {
    const std::string reference = file("reference.txt", "5\n");
    const std::string perfect = report("1", "1", "1");
    const auto noDigits = [](const std::string& quoted) {
        return ":1: invalid read identifier \"" + quoted + "\": it has no decimal digits";
    };
    // A token read as 5 whose bytes after the digits were ignored, and said so.
    const auto readAsFive = [](const std::string& quoted) {
        return ":1: read identifier \"" + quoted +
               "\" was read as 5, the bytes after its digits "
               "ignored";
    };
    struct Case {
        std::string token;
        std::string failure;  // empty: the report is perfect
        std::string warning;  // for a perfect report
    };
    const std::vector<Case> cases = {
        // A NUL byte ends the number, like any byte that is not a digit.
        {std::string("\0"
                     "5",
                     2),
         noDigits("\\x005"), ""},
        {std::string("5\0"
                     "7",
                     3),
         "", readAsFive("5\\x007")},
        {std::string("5\0", 2), "", readAsFive("5\\x00")},
        {std::string("\0", 1), noDigits("\\x00"), ""},
        // Bytes past ASCII are not digits either.
        {"\x80"
         "5",
         noDigits("\\x805"), ""},
        {"5\x80"
         "7",
         "", readAsFive("5\\x807")},
        {"5\xff", "", readAsFive("5\\xff")},
        {"\xc3\xa9", noDigits("\\xc3\\xa9"), ""},
        // Carriage return, form feed, vertical tab and tab are white space: skipped before the
        // number, ending it inside or after. A carriage return that ends the line is a Windows
        // line ending, nothing to warn about.
        {"\r5", "", ""},
        {"5\r7", "", readAsFive("5\\r7")},
        {"5\r", "", ""},
        {"\r",
         noDigits("\\r") + "; this is a blank line with a Windows line ending (a carriage "
                           "return alone): remove blank lines, or convert the line endings "
                           "with dos2unix",
         ""},
        {"\f5", "", ""},
        {"5\f7", "", readAsFive("5\\x0c7")},
        {"5\f", "", readAsFive("5\\x0c")},
        {"\f", noDigits("\\x0c"), ""},
        {"\v5", "", ""},
        {"5\v7", "", readAsFive("5\\x0b7")},
        {"5\v", "", readAsFive("5\\x0b")},
        {"\v", noDigits("\\x0b"), ""},
        {"\t\r\v\f5", "", ""},
        {"-\r5", noDigits("-\\r5"), ""},
        {"\x1b[2J5", noDigits("\\x1b[2J5"), ""},
        {"\x07\x08", noDigits("\\x07\\x08"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.token));
        const std::string clusters = file("clusters.txt", c.token + "\n");
        const ProgramRun run = runTool({reference, clusters});
        if (!c.failure.empty()) {
            expectFailure(run, clusters + c.failure);
        } else if (c.warning.empty()) {
            expectReport(run, perfect);
        } else {
            EXPECT_EQ(run.out, perfect);
            EXPECT_EQ(run.err, "clusterscore: warning: " + clusters + c.warning + "\n");
            EXPECT_EQ(run.status, 0);
            expectCleanMessage(run);
        }
    }
}

TEST_F(HostileInput, DegenerateFiles) {
    const std::string reference = file("reference.txt", "1 2\n3\n");
    const std::string emptyToken =
        ":1: empty read identifier (two spaces in a row, or a space at the start of the line); "
        "identifiers are separated by single spaces";
    struct Case {
        std::string contents;
        std::string asClusters;   // the report, or the message after the path
        std::string asReference;  // the same with the file as REFERENCE and `reference` compared
    };
    const std::vector<Case> cases = {
        {"", report("0", "-nan", "-nan"), report("0", "0", "-nan")},
        {"\n\n\n\n\n", report("0", "-nan", "-nan"), report("0", "0", "-nan")},
        {"    ", emptyToken, emptyToken},
        {"  \n  \n", emptyToken, emptyToken},
        {"1 2\n3", report("1", "1", "1"), report("1", "1", "1")},
        {"3\n1 2", report("1", "1", "1"), report("1", "1", "1")},
        {"1 2 3", report("1", "0.666667", "0.8"), report("0.666667", "1", "0.8")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.contents));
        const std::string path = file("odd.txt", c.contents);
        for (const bool asClusters : {true, false}) {
            const ProgramRun run =
                asClusters ? runTool({reference, path}) : runTool({path, reference});
            const std::string& expected = asClusters ? c.asClusters : c.asReference;
            if (expected.starts_with("Sensitivity")) {
                expectReport(run, expected);
            } else {
                expectFailure(run, path + expected);
            }
        }
    }
}

TEST_F(HostileInput, IdentifiersAtTheLimits) {
    const std::string reference = file("reference.txt", "-2147483648 2147483647\n-1\n42\n");
    const std::string outOfRange =
        " is out of range (identifiers lie between -2147483648 and 2147483647)";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2147483647 -2147483648 -1 42\n", report("1", "0.5", "0.666667")},
        {"-1\n2147483647\n-2147483648\n42\n", report("0.75", "1", "0.857143")},
        // Leading zeros never count towards the range, however many there are.
        {"-2147483648 2147483647\n-1\n0000000000000000000000000000042\n", report("1", "1", "1")},
        {"-0000000000000000000000002147483648 +0000000000000000000000002147483647\n-1\n42\n",
         report("1", "1", "1")},
        {"1\n4294967295\n", ":2: read identifier \"4294967295\"" + outOfRange},
        {"2147483648\n", ":1: read identifier \"2147483648\"" + outOfRange},
        {"-2147483649\n", ":1: read identifier \"-2147483649\"" + outOfRange},
        {"00000000000000000000000000002147483648\n",
         ":1: read identifier \"00000000000000000000000000002147483648\"" + outOfRange},
        {"99999999999999999999999999999999999999999999999999\n",
         ":1: read identifier \"" + std::string(48, '9') + "\"..." + outOfRange},
    };
    for (const auto& [contents, expected] : cases) {
        SCOPED_TRACE(contents);
        const std::string clusters = file("clusters.txt", contents);
        const ProgramRun run = runTool({reference, clusters});
        if (expected.starts_with("Sensitivity")) {
            expectReport(run, expected);
        } else {
            expectFailure(run, clusters + expected);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Odd files and failing input

TEST_F(HostileInput, DirectoriesAndDevices) {
    const std::string reference = file("reference.txt", "1 2\n");
    expectFailure(runTool({dir_, reference}), dir_ + ": Is a directory");
    expectFailure(runTool({reference, dir_}), dir_ + ": Is a directory");
    // An endless stream of NUL bytes is one bad token, known bad after its first bytes.
    std::string nuls;
    for (int i = 0; i < 48; ++i)
        nuls += "\\x00";
    expectFailure(runTool({"/dev/zero", reference}), "/dev/zero:1: invalid read identifier \"" +
                                                         nuls + "\"...: it has no decimal digits");
    expectReport(runTool({reference, "/dev/null"}), report("0", "-nan", "-nan"));
}

// A file name may hold any byte but '/' and NUL; the message shows the odd ones escaped.
TEST_F(HostileInput, FileNamesWithControlBytesAreEscaped) {
    const std::string name = "b\x1b[2Jad\nname\x07\xc3\xa9.txt";
    const std::string escaped = dir_ + "/b\\x1b[2Jad\\x0aname\\x07\\xc3\\xa9.txt";
    const std::string reference = file("reference.txt", "1 2\n");
    const std::string odd = file(name, "1\nx\n");
    expectFailure(runTool({odd, reference}),
                  escaped + ":2: invalid read identifier \"x\": it has no decimal digits");
    expectFailure(
        runTool({reference, dir_ + "/missing\x1b" + name}),
        dir_ + "/missing\\x1b" + escaped.substr(dir_.size() + 1) + ": No such file or directory");
}

// The writer of a FIFO stops in the middle of a line: that is the end of the file.
TEST_F(HostileInput, FifoWhoseWriterClosesEarly) {
    const std::string reference = file("reference.txt", "1 2\n3 4 5\n");
    const std::string fifo = dir_ + "/clusters.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&fifo] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        writeAll(fd, "1 2\n3");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // so the tool reads twice
        writeAll(fd, " 4");
        ::close(fd);
    });
    const ProgramRun run = runTool({reference, fifo});
    writer.join();
    expectReport(run, report("0.8", "1", "0.888889"));
}

// An input error in the middle of a file ends the run with the system's message.
TEST_F(HostileInput, ReadFailingMidway) {
    if (kStaticTool) {
        GTEST_SKIP() << "the static tool loads no LD_PRELOAD library; the dynamic builds run this";
    }
    std::string big;
    for (int read = 0; read < 200000; ++read) {
        big += std::to_string(read) + (read % 10 ? " " : "\n");
    }
    const std::string reference = file("reference.txt", big);
    const std::string clusters = file("clusters.txt", big);
    // Past the first read of the file, in the middle of it, and before its first byte.
    for (const std::string& failing : {reference, clusters}) {
        for (const char* after : {"300000", "5", "0"}) {
            SCOPED_TRACE(failing + " after " + after);
            const ProgramRun run =
                runTool({reference, clusters},
                        withEnvironment({"LD_PRELOAD=" + kEioShim, "EIO_SHIM_PATH=" + failing,
                                         std::string("EIO_SHIM_AFTER=") + after,
                                         // The shim comes before the sanitizer's runtime.
                                         "ASAN_OPTIONS=verify_asan_link_order=0"}));
            expectFailure(run, failing + ": Input/output error");
        }
    }
    // The shim itself lets a whole file through.
    const ProgramRun run = runTool(
        {reference, clusters},
        withEnvironment({"LD_PRELOAD=" + kEioShim, "EIO_SHIM_PATH=" + clusters,
                         "EIO_SHIM_AFTER=100000000", "ASAN_OPTIONS=verify_asan_link_order=0"}));
    expectReport(run, report("1", "1", "1"));
}

// ---------------------------------------------------------------------------------------------
// Failing output

TEST_F(HostileInput, OutputThatFailsOrClosesEarly) {
    const std::string reference = file("reference.txt", "1 2 3\n4 5\n");
    const std::string clusters = file("clusters.txt", "1 2\n3 4 5\n");
    // No room on the device.
    expectFailure(runTool({reference, clusters},
                          [] {
                              RunOptions options;
                              options.stdoutPath = "/dev/full";
                              return options;
                          }()),
                  "cannot write the report: No space left on device");
    // No standard output at all: the first input file takes its descriptor, and writing the
    // report to a file open for reading fails.
    expectFailure(runTool({reference, clusters}, outputTo(StandardOutput::closed)),
                  "cannot write the report: Bad file descriptor");
    // A reader that is gone before the report: the tool dies of SIGPIPE, as a shell pipeline
    // expects; with SIGPIPE ignored it says so and exits 1. Either way it does not exit 0.
    {
        const ProgramRun run = runTool({reference, clusters}, outputTo(StandardOutput::closedPipe));
        EXPECT_EQ(run.status, 128 + SIGPIPE);
        EXPECT_EQ(run.err, "");
    }
    {
        const ProgramRun run =
            runTool({reference, clusters}, outputTo(StandardOutput::closedPipe, true));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "clusterscore: cannot write the report: Broken pipe\n");
        expectCleanMessage(run);
    }
    // A reader that takes one line and leaves: the report went out in one write of a few bytes,
    // all of it into the pipe before the reader saw its first line, so the tool succeeded.
    {
        const ProgramRun run =
            runTool({reference, clusters}, outputTo(StandardOutput::firstLineThenGone));
        EXPECT_EQ(run.out, "Sensitivity 0.8\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
}

}  // namespace
}  // namespace clusterscore
