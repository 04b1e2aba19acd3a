/*
 * Builds small reads files and inputs in a test folder and checks the set read from them, the
 * errors reading raises, and the count and report of input reads the set lacks. Errors are
 * compared as whole texts or parts of them, since the path, line number and read name are what is
 * being tested. For reads outside a set the steps have a fixed order: the input is read into
 * buckets, those are counted against the set, and the count goes into the call that throws.
 */
#include "inputs/reads_set.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "inputs/named_reads.hpp"
#include "io/file_error.hpp"
#include "io/shared_progress.hpp"
#include "names/format_table.hpp"
#include "support/test_folder.hpp"

namespace clusterscore::report {
namespace {

using test_support::writeFile;

// The set's reads in its order, as their fingerprints' bits.
std::vector<std::pair<std::uint64_t, std::uint32_t>> keysOf(const ReadsSet& set) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keys;
    for (const std::vector<NamedRead>& bucket : set.buckets) {
        for (const NamedRead& read : bucket)
            keys.emplace_back(read.high, read.low);
    }
    return keys;
}

class ReadsSetTest : public test_support::TestFolder {
  protected:
    // Each call overwrites the same reads.fq, so sets and errors from different calls in a test
    // carry the same path.
    ReadsSet readsOf(const std::string& text, NameSuffixes drop = {}, unsigned threads = 1) {
        writeFile(in("reads.fq"), text);
        return readReadsSet(in("reads.fq"), drop, threads, progress);
    }
    std::string errorOf(const std::string& text) {
        try {
            readsOf(text);
        } catch (const InputError& error) {
            return error.what();
        }
        // A missing throw comes back as ordinary text, so the caller's comparison fails and shows
        // it.
        return "no error";
    }
    // The error that `input`'s reads outside `set` get.
    std::string outsideError(const Input& input, const ReadsSet& set, const TableRules& table) {
        const NamedReads read =
            readNamedReads(input, table, 1, progress, [](const std::string&) {});
        const std::uint64_t outside = readsOutside(set, read.buckets);
        EXPECT_GT(outside, 0u);
        try {
            failOnReadOutside(&input, input.path, table, set, outside, progress);
        } catch (const InputError& error) {
            return error.what();
        }
        return "no error";
    }
    SharedProgress progress;
};

TEST_F(ReadsSetTest, HoldsEveryReadOnceWhateverTheThreads) {
    std::string fastq;
    for (int read = 0; read < 5000; ++read)
        fastq.append("@r").append(std::to_string(read)).append(" x\nACGT\n+\nIIII\n");
    const ReadsSet one = readsOf(fastq);
    EXPECT_EQ(one.reads, 5000u);
    EXPECT_EQ(one.name, in("reads.fq"));
    const ReadsSet four = readsOf(fastq, {}, 4);
    // Equality here covers order as well as membership: the keys are compared in bucket order, so
    // four threads must leave the reads in the same sequence as one.
    EXPECT_EQ(keysOf(four), keysOf(one));
    // An input's reads counted against it: the ones it lacks, each once.
    writeFile(in("run.tsv"), "r1\tA\nr2\tA\nx1\tB\nr4999\tB\nx2\tB\n");
    const Input run{InputFormat::truth, in("run.tsv"), "run"};
    const NamedReads read = readNamedReads(run, {}, 1, progress, [](const std::string&) {});
    EXPECT_EQ(readsOutside(one, read.buckets), 2u);
    EXPECT_EQ(outsideError(run, one, {}),
              in("run.tsv") + ":3: read \"x1\" is not in the reads file " + in("reads.fq"));
}

// The reads file's errors are the converter's; a name that only its suffix told apart is a repeat.
TEST_F(ReadsSetTest, ErrorsAsTheConverterHasThem) {
    EXPECT_EQ(errorOf(">a\nA\n>b\nA\n>a\nA\n"),
              in("reads.fq") + ":5: read \"a\" listed twice (first as read number 0)");
    EXPECT_EQ(errorOf("@a\nA\n+\n"), in("reads.fq") + ":3: FASTQ record ends before its qualities");
    EXPECT_EQ(errorOf(""), in("reads.fq") +
                               ": holds no reads, so no input can name a read of it "
                               "(the --reads file)");
    try {
        readsOf(">a/1\nA\n>a/2\nA\n", {.mate = true});
        ADD_FAILURE() << "no error";
    } catch (const InputError& error) {
        EXPECT_EQ(std::string(error.what()),
                  in("reads.fq") + ":3: read \"a\" listed twice (first as read number 0)");
    }
    // Each call writes and reads reads.fq before it returns, so the order in which the two
    // arguments are evaluated does not matter.
    EXPECT_EQ(keysOf(readsOf(">a/1;size=2\nA\n>b/2\nA\n", {.size = true, .mate = true})),
              keysOf(readsOf(">a\nA\n>b\nA\n")));
}

// A CD-HIT name at its cut length gets CD-HIT's hint, as in the converter; the input is read
// again by the call's rules, the suffixes dropped.
TEST_F(ReadsSetTest, TheFirstReadOutsideIsNamedAsTheConverterNamesIt) {
    const ReadsSet set = readsOf(">short\nA\n>other\nA\n");
    const std::string cut(kCdhitNameCut, 'n');
    writeFile(in("run.clstr"), ">Cluster 0\n0\t5nt, >short... *\n1\t5nt, >" + cut + "... at 90%\n");
    const std::string error =
        outsideError(Input{InputFormat::cdhit, in("run.clstr"), "run"}, set, {});
    // The extra character is the closing quote, which proves the name ends there; text between it
    // and " is not" is left unchecked.
    EXPECT_EQ(error.substr(0, error.find(cut) + cut.size() + 1),
              in("run.clstr") + ":3: read \"" + cut + "\"");
    EXPECT_EQ(error.substr(error.find(" is not")),
              " is not in the reads file " + in("reads.fq") +
                  std::string(formatEntry(InputFormat::cdhit).cutHint));
    TableRules dropping;
    dropping.drop.size = true;
    writeFile(in("sized.tsv"), "short;size=2\tA\nx;size=1\tA\n");
    EXPECT_EQ(outsideError(Input{InputFormat::truth, in("sized.tsv"), "run"}, set, dropping),
              in("sized.tsv") + ":2: read \"x\" is not in the reads file " + in("reads.fq"));
}

}  // namespace
}  // namespace clusterscore::report
