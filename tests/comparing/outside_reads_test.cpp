// The first read of a run that the reference lacks is the first in the run's file order, however
// the run was read: placed on the reference in order or in ranges (the search then held to the
// range that its placing names), or sorted on its own; on any threads, header and columns by
// name included. A file that cannot be read again gives no name.
#include "comparing/outside_reads.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "placing/placed_run.hpp"
#include "placing/reference_index.hpp"
#include "support/test_folder.hpp"
#include "util/thread_pool.hpp"

namespace clusterscore::report {
namespace {

using test_support::writeFile;

constexpr std::uint64_t kInOrder = std::numeric_limits<std::uint64_t>::max();
constexpr int kReads = 6000;

class OutsideReadsTest : public test_support::TestFolder {
  protected:
    void SetUp() override {
        test_support::TestFolder::SetUp();
        std::string truth = "read\tlabel\n";
        for (int i = 0; i < kReads; ++i) {
            truth.append("r").append(std::to_string(i)).append("\tg");
            truth.append(std::to_string(i * 7 % 23)).append("\n");
        }
        writeFile(in("truth.tsv"), truth);
    }

    NamedReads reference(ThreadPool& pool) {
        SharedProgress progress("test", 1);
        return readNamedReads(Input{InputFormat::truth, in("truth.tsv"), "truth"}, TableRules{},
                              pool, 0, progress, [](const std::string&) {});
    }
};

RunTasks tasksOn(unsigned threads) {
    return [threads](std::size_t count, const std::function<void(std::size_t)>& task) {
        forEachTask(count, threads, task);
    };
}

std::vector<std::pair<std::uint64_t, std::uint32_t>> fingerprints(const OutsideReads& reads) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> all;
    for (const std::vector<NamedRead>& bucket : reads) {
        for (const NamedRead& read : bucket)
            all.emplace_back(read.high, read.low);
    }
    return all;
}

// The run's names, one a line: its reference reads in a shuffled order, with `outside` (line
// number to name) put in.
std::vector<std::string> runReads(const std::map<int, std::string>& outside, unsigned seed) {
    std::vector<std::string> reads;
    for (int i = 0; i < kReads; ++i) {
        if (i % 13 != 5)
            reads.push_back(std::string("r").append(std::to_string(i)));  // some lacking
    }
    std::shuffle(reads.begin(), reads.end(), std::mt19937(seed));
    for (const auto& [line, name] : outside)
        reads.insert(reads.begin() + std::min<std::size_t>(line, reads.size()), name);
    return reads;
}

TEST_F(OutsideReadsTest, NamesTheFirstInTheRunsFileOrder) {
    const std::vector<std::string> shuffled = runReads({}, 1);
    const struct {
        std::string what;
        std::map<int, std::string> outside;  // by line; the first line's is the first
    } cases[] = {
        {"first line", {{0, "z;size=1"}, {4000, "a;size=1"}}},
        {"last line", {{kReads, "x/1"}}},
        {"two late, the lower name last", {{5200, "q_9"}, {5201, "q_1"}}},
        {"spread", {{2617, "m/2"}, {700, "n/2"}, {3999, "b/2"}}},
    };
    for (const auto& [what, outside] : cases) {
        const std::vector<std::string> reads = runReads(outside, 1);
        const std::string expected = outside.begin()->second;
        for (const bool table : {false, true}) {
            // an MMseqs2 table, or a truth table with a header, its columns picked by name
            std::string text = table ? "label\tx\tread\n" : "";
            for (std::size_t i = 0; i < reads.size(); ++i) {
                text.append("c").append(std::to_string(i / 40));
                text.append(table ? "\t.\t" : "\t").append(reads[i]).append("\n");
            }
            writeFile(in("run.tsv"), text);
            const Input run{table ? InputFormat::truth : InputFormat::mmseqs, in("run.tsv"), "run"};
            TableRules rules;
            if (table) {
                rules.header = HeaderRule::skip;
                rules.readColumn = "read";
                rules.labelColumn = "label";
            }
            for (const unsigned threads : {1u, 3u, 8u}) {
                ThreadPool pool(threads);
                const NamedReads ours = reference(pool);
                const ReferenceIndex index(ours, pool, 0);
                SharedProgress progress("test", 1);
                const NamedReads sorted =
                    readNamedReads(run, rules, pool, 1, progress, [](const std::string&) {});
                const OutsideReads fromSorted = outsideReads(ours, sorted);
                for (const std::uint64_t splitFrom : {std::uint64_t{0}, kInOrder}) {
                    SCOPED_TRACE(testing::Message()
                                 << what << (table ? ", truth, " : ", mmseqs, ") << threads
                                 << " threads, split from " << splitFrom);
                    const std::optional<PlacedRun> placed = placeNamedReads(
                        run, rules, pool, 1, progress, [](const std::string&) {}, false, index,
                        splitFrom);
                    ASSERT_TRUE(placed.has_value());
                    EXPECT_EQ(placed->ranges > 1, threads > 1 && splitFrom == 0);
                    EXPECT_EQ(fingerprints(placed->extra), fingerprints(fromSorted));
                    EXPECT_EQ(firstOutsideName(run, rules, placed->extra,
                                               placed->plan ? &*placed->plan : nullptr,
                                               placed->firstExtraRange, progress, threads,
                                               threads > 1 ? tasksOn(threads) : RunTasks{}),
                              expected);
                    EXPECT_EQ(
                        firstOutsideName(run, rules, fromSorted, nullptr, 0, progress, threads, {}),
                        expected);
                }
            }
        }
    }
}

TEST_F(OutsideReadsTest, AFileThatCannotBeReadAgainGivesNoName) {
    const std::vector<std::string> reads = runReads({{10, "x/1"}}, 2);
    std::string text;
    for (const std::string& read : reads)
        text.append("c\t").append(read).append("\n");
    writeFile(in("run.tsv"), text);
    const Input run{InputFormat::mmseqs, in("run.tsv"), "run"};
    ThreadPool pool(2);
    const NamedReads ours = reference(pool);
    SharedProgress progress("test", 1);
    const OutsideReads outside = outsideReads(
        ours, readNamedReads(run, TableRules{}, pool, 1, progress, [](const std::string&) {}));
    ASSERT_EQ(firstOutsideName(run, TableRules{}, outside, nullptr, 0, progress, 2, {}), "x/1");
    std::filesystem::remove(in("run.tsv"));
    EXPECT_EQ(firstOutsideName(run, TableRules{}, outside, nullptr, 0, progress, 2, {}), "");
    writeFile(in("run.tsv"), "c\tr1\n");  // changed: no longer holds the read
    EXPECT_EQ(firstOutsideName(run, TableRules{}, outside, nullptr, 0, progress, 2, {}), "");
}

// A cluster file's read outside the reference is named by the lowest such identifier, wherever
// it stands in the file; one above 2^31 - 1, written negative, by its unsigned text.
TEST_F(OutsideReadsTest, AClusterFileNamesItsLowestIdentifierOutside) {
    writeFile(in("ref.clusters"), "2 3\n5000 8\n");
    writeFile(in("run.clusters"), "-1 12\n7 3\n90 2 5000\n");
    const Input reference{std::nullopt, in("ref.clusters"), "ref"};
    const Input run{std::nullopt, in("run.clusters"), "run"};
    ThreadPool pool(2);
    SharedProgress progress("test", 1);
    const auto read = [&](const Input& input) {
        return readNamedReads(input, TableRules{}, pool, 0, progress, [](const std::string&) {});
    };
    const NamedReads ours = read(reference);
    EXPECT_EQ(lowestOutsideIdentifier(run, outsideReads(ours, read(run)), progress, 1, {}),
              std::optional<std::uint32_t>{7});
    writeFile(in("run.clusters"), "-1 2\n");
    EXPECT_EQ(lowestOutsideIdentifier(run, outsideReads(ours, read(run)), progress, 1, {}),
              std::optional<std::uint32_t>{4294967295u});
}

// A large cluster file is scanned in ranges side by side, each token converted as the scorer
// converts it ("200011abc" is 200011), with the same lowest identifier on any threads.
TEST_F(OutsideReadsTest, ALargeClusterFileGivesTheSameLowestOnAnyThreads) {
    std::string reference;
    std::string run = "250003 -1\n";
    for (int i = 0; i < 200000; ++i) {
        reference.append(std::to_string(i)).append(i % 10 == 9 ? "\n" : " ");
        if (i % 7 != 0) run.append(std::to_string(i)).append(i % 10 == 9 ? "\n" : " ");
    }
    run.append("\n200017\n200011abc\n");
    writeFile(in("ref.clusters"), reference);
    writeFile(in("run.clusters"), run);
    ASSERT_GT(run.size(), std::size_t{1} << 20);  // searched in ranges
    const Input input{std::nullopt, in("run.clusters"), "run"};
    ThreadPool pool(4);
    SharedProgress progress("test", 1);
    const auto read = [&](const std::string& path) {
        return readNamedReads(Input{std::nullopt, path, "x"}, TableRules{}, pool, 0, progress,
                              [](const std::string&) {});
    };
    const OutsideReads outside = outsideReads(read(in("ref.clusters")), read(in("run.clusters")));
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(lowestOutsideIdentifier(input, outside, progress, threads,
                                          threads > 1 ? tasksOn(threads) : RunTasks{}),
                  std::optional<std::uint32_t>{200011});
    }
}

}  // namespace
}  // namespace clusterscore::report
