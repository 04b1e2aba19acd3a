// End-to-end: the built clusterscore-convert on inputs that lie about their size or never end.
// Memory follows the data, not what a file claims (a gzip trailer, a sparse file's length), and
// every line has a bound that ends the reading with an error as soon as it is passed, so that
// endless input (/dev/zero) ends at once. Each run has a generous time guard, so that a
// regression fails instead of hanging; peak memory is the program's own, from wait4.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_binary.hpp"
#include "support/test_folder.hpp"

namespace clusterscore {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::runProgram;
using test_support::writeFile;

const std::string kConvert = CONVERT_BINARY;

// A run that would hang (reading /dev/zero for ever) is killed after this.
constexpr int kGuardSeconds = 120;

// Peak memory a run on a tiny input may take. The sanitizers' shadow memory, quarantine and
// allocator add their own, so the bound there is looser; either is far below what a size
// claimed by the input (gigabytes) would have taken.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kTinyInputPeakKiB = 256 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr long kTinyInputPeakKiB = 256 * 1024;
#else
constexpr long kTinyInputPeakKiB = 64 * 1024;
#endif
#else
constexpr long kTinyInputPeakKiB = 64 * 1024;
#endif

const std::string kTooLong = "line longer than 1048576 bytes";

class ConvertBounds : public test_support::TestFolder {
  protected:
    std::string file(const std::string& name, const std::string& text) const {
        writeFile(in(name), text);
        return in(name);
    }

    // A run into a fresh output directory, guarded against hanging.
    ProgramRun convert(std::vector<std::string> arguments) const {
        static int calls = 0;
        arguments.insert(arguments.begin(), {kConvert, "-o", in("out" + std::to_string(++calls))});
        return runProgram(arguments, "", "", kGuardSeconds);
    }

    // Gzips `source` into the test directory with the system's gzip.
    std::string gzipped(const std::string& source, const std::string& name) const {
        const std::string target = in(name);
        writeFile(target, "");
        const ProgramRun run = runProgram({"/bin/gzip", "-c", source}, "", target);
        EXPECT_EQ(run.status, 0) << run.err;
        return target;
    }
};

// A truth table of `lines` reads in 37 clusters.
std::string truthTable(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "read_" + std::to_string(i) + "\tc" + std::to_string(i % 37) + "\n";
    return text;
}

// Tiny inputs, whatever size they claim, and endless ones: each run ends, as it should, in
// little memory.
TEST_F(ConvertBounds, TinyOrEndlessInputsEndInLittleMemory) {
    // A gzip file whose trailer claims 4 GiB of content (the size field is the last 4 bytes);
    // the reader finds the lie at the end.
    const std::string forged = gzipped(file("t.tsv", truthTable(20000)), "forged.tsv.gz");
    {
        std::fstream gz(forged, std::ios::binary | std::ios::in | std::ios::out);
        gz.seekp(-4, std::ios::end);
        gz.write("\xff\xff\xff\xff", 4);
    }
    // A sparse file of 2 GiB of zero bytes: one endless line as far as a reader can tell.
    const std::string sparse = in("sparse.tsv");
    writeFile(sparse, "");
    fs::resize_file(sparse, std::uint64_t{2} << 30);
    const std::string two = file("two.tsv", "r1\tA\nr2\tB\n");
    // A header, then 2 GiB of zero bytes: a sequence line, past even the bound of those (1 GiB).
    const std::string endless = file("endless.fa", ">r1\n");
    fs::resize_file(endless, std::uint64_t{2} << 30);

    struct Case {
        std::string what;
        std::vector<std::string> arguments;
        int status;
        std::string err;  // standard error; for a failure, the one line with its cause
    };
    const std::string prefix = "clusterscore-convert: ";
    const Case cases[] = {
        {"two-line truth table",
         {"truth:" + two},
         0,
         prefix + two + ": 2 reads in 2 clusters (the reference)\n"},
        {"forged gzip trailer",
         {"truth:" + forged},
         1,
         prefix + forged + ": corrupt or truncated gzip data\n"},
        {"sparse 2 GiB table", {"truth:" + sparse}, 1, prefix + sparse + ":1: " + kTooLong + "\n"},
        {"sparse 2 GiB reads file",
         {"-r", sparse, "truth:" + two},
         1,
         prefix + sparse + ":1: " + kTooLong + "\n"},
        {"sparse 2 GiB read ids",
         {"-i", sparse, "truth:" + two},
         1,
         prefix + sparse + ":1: " + kTooLong + "\n"},
        {"/dev/zero table", {"truth:/dev/zero"}, 1, prefix + "/dev/zero:1: " + kTooLong + "\n"},
        {"/dev/zero second input",
         {"truth:" + two, "mmseqs:/dev/zero"},
         1,
         prefix + two + ": 2 reads in 2 clusters (the reference)\n" + prefix +
             "/dev/zero:1: " + kTooLong + "\n"},
        {"/dev/zero reads file",
         {"-r", "/dev/zero", "truth:" + two},
         1,
         prefix + "/dev/zero:1: " + kTooLong + "\n"},
        {"sparse reads file, one endless sequence",
         {"-r", endless, "truth:" + two},
         1,
         prefix + endless + ":2: line longer than 1073741824 bytes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = convert(c.arguments);
        ASSERT_FALSE(run.timedOut) << "still running after " << kGuardSeconds << " s";
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status == 0) {
            EXPECT_EQ(run.err, c.err);
        } else {
            EXPECT_TRUE(run.err.ends_with(c.err)) << run.err;
        }
        EXPECT_LT(run.maxRssKiB, kTinyInputPeakKiB) << "KiB at peak";
    }
}

// A line one byte past the bound, in every table format and in the read ids file, is an error
// on its line; a line right at the bound is read.
TEST_F(ConvertBounds, ALineLongerThanTheBoundIsAnErrorInEveryFormat) {
    const std::string name(std::size_t{1} << 20, 'n');  // with anything after it, too long
    struct Case {
        std::string format;
        std::string good;  // lines 1 and 2
        std::string longLine;
    };
    const Case cases[] = {
        {"truth", "a\tA\nb\tA\n", name + "\tA"},
        {"truth-rev", "A\ta\nA\tb\n", "A\t" + name},
        {"mmseqs", "a\ta\na\tb\n", "a\t" + name},
        {"uc", "S\t0\t5\t*\t*\t*\t*\t*\ta\t*\nH\t0\t5\t99.0\t+\t0\t0\t5M\tb\ta\n",
         "H\t0\t5\t99.0\t+\t0\t0\t5M\t" + name + "\ta"},
        {"cdhit", ">Cluster 0\n0\t5nt, >a... *\n", "1\t5nt, >" + name + "... at 99.00%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string path = file("long." + c.format, c.good + c.longLine + "\nz\tZ\n");
        const ProgramRun run = convert({c.format + ":" + path});
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "clusterscore-convert: " + path + ":3: " + kTooLong + "\n");
    }
    // the read ids of an earlier call
    const std::string ids = file("read_ids.tsv", "0\ta\n1\t" + name + "\n");
    const ProgramRun earlier = convert({"-i", ids, "truth:" + file("t.tsv", "a\tA\n")});
    EXPECT_EQ(earlier.status, 1);
    EXPECT_EQ(earlier.err, "clusterscore-convert: " + ids + ":2: " + kTooLong + "\n");

    // right at the bound, a carriage return before the line feed not counted
    const std::string atBound(std::size_t{1} << 20, 'x');
    const std::string exact = file("exact.tsv", "a\tA\n" + atBound.substr(2) + "\tB\r\n");
    const ProgramRun read = convert({"truth:" + exact});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.err,
              "clusterscore-convert: " + exact + ": 2 reads in 2 clusters (the reference)\n");
}

// A reads file's sequence and quality lines are skipped, not kept, and may be far longer than a
// name: they are read; its header lines keep the bound of names.
TEST_F(ConvertBounds, ReadsFileSequencesMayBeLongButNotItsNames) {
    const std::string sequence(std::size_t{5} << 20, 'A');  // five times the bound of names
    const std::string qualities(sequence.size(), 'I');
    const std::string table = file("t.tsv", "r1\tA\nr2\tB\n");
    const auto counted = [&](const std::string& reads) {
        return "clusterscore-convert: " + reads +
               ": 2 reads (the reference)\nclusterscore-convert: " + table +
               ": 2 reads in 2 clusters; 0 not in the reference; lacks 0 of its 2 reads\n";
    };
    struct Case {
        std::string what;
        std::string reads;
        std::string err;  // after "PATH" for a failure; empty for success
    };
    const Case cases[] = {
        {"FASTA", ">r1 long\n" + sequence + "\n" + sequence + "\n>r2\nACGT\n", ""},
        {"FASTA, CRLF", ">r1\r\n" + sequence + "\r\n>r2\r\nAC\r\n", ""},
        {"FASTQ", "@r1\n" + sequence + "\n+\n" + qualities + "\n@r2\nAC\n+\nII\n", ""},
        {"FASTQ, '+' line repeating a long name", "@r1\nAC\n+" + sequence + "\nII\n@r2\nA\n+\nI\n",
         ""},
        {"FASTA header past the bound", ">r1\nAC\n>" + sequence + "\nAC\n", ":3: " + kTooLong},
        {"FASTQ header past the bound", "@r1\nAC\n+\nII\n@" + sequence + "\nA\n+\nI\n",
         ":5: " + kTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string reads = file("reads", c.reads);
        const ProgramRun run = convert({"-r", reads, "truth:" + table});
        ASSERT_FALSE(run.timedOut);
        if (c.err.empty()) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, counted(reads));
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "clusterscore-convert: " + reads + c.err + "\n");
        }
        EXPECT_LT(run.maxRssKiB, kTinyInputPeakKiB) << "KiB at peak";
    }
}

}  // namespace
}  // namespace clusterscore
