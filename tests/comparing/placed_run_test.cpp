// A named run placed on the reference as it is parsed must score as the same run read and sorted
// on its own: the same row, the same cluster sizes, the same notes, on any threads and whether
// its file is read in order or in ranges. A run that repeats a read, or cannot be read twice, is
// handed back to the sorted reading, with none of its notes said.
#include "placing/placed_run.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "comparing/run_comparison.hpp"
#include "io/shared_progress.hpp"
#include "placing/reference_index.hpp"
#include "support/row_figures.hpp"
#include "support/test_folder.hpp"

namespace clusterscore::report {
namespace {

using test_support::rowFigures;
using test_support::writeFile;

constexpr std::uint64_t kInOrder = std::numeric_limits<std::uint64_t>::max();

// Reads `r0` ... in the reference, lines of the run in the order given: most reads shared, some
// lacking, some the reference does not list; clusters of MMseqs2's form, their members together
// and some split across the file.
std::string runTable(int reads, int extra) {
    std::string text;
    for (int i = 0; i < reads; ++i) {
        if (i % 17 == 3) continue;  // lacking
        text.append("r").append(std::to_string(i / 9 * 9 % 500));
        text.append("\tr").append(std::to_string(i)).append("\n");
    }
    for (int i = 0; i < extra; ++i)
        text.append("r0\tx").append(std::to_string(i)).append("\n");
    return text;
}

std::string truthTable(int reads) {
    std::string text = "read\tlabel\n";
    for (int i = 0; i < reads; ++i) {
        text.append("r").append(std::to_string(i));
        text.append("\tg").append(std::to_string(i * 7 % 23)).append("\n");
    }
    return text;
}

class PlacedRunTest : public test_support::TestFolder {
  protected:
    void SetUp() override {
        test_support::TestFolder::SetUp();
        reference_ = in("truth.tsv");
        writeFile(reference_, truthTable(6000));
    }

    struct Read {
        std::optional<PlacedRun> placed;
        std::vector<std::string> notes;
    };

    NamedReads reference(ThreadPool& pool) {
        SharedProgress progress("test", 1);
        return readNamedReads(
            Input{InputFormat::truth, reference_, reference_}, TableRules{}, pool, 0, progress,
            [](const std::string&) {}, true);
    }

    Read place(ThreadPool& pool, const ReferenceIndex& index, const Input& run,
               std::uint64_t splitFrom) {
        Read read;
        SharedProgress progress("test", 1);
        read.placed = placeNamedReads(
            run, TableRules{}, pool, 1, progress,
            [&](const std::string& note) { read.notes.push_back(note); }, true, index, splitFrom);
        return read;
    }

    std::string reference_;
};

TEST_F(PlacedRunTest, ScoresAsTheSortedRun) {
    const std::string run = in("run.tsv");
    writeFile(run, runTable(6000, 40).insert(0, "# a comment, noted\n"));
    const Input input{InputFormat::mmseqs, run, "run"};
    for (const unsigned threads : {1u, 3u, 8u}) {
        ThreadPool pool(threads);
        const NamedReads ours = reference(pool);
        const std::vector<std::uint64_t> sizes = clusterSizes(ours);
        EXPECT_EQ(clusterSizes(ours, threads), sizes);
        const ReferenceIndex index(ours, pool, 0);
        SharedProgress progress("test", 1);
        std::vector<std::string> sortedNotes;
        const NamedReads sorted = readNamedReads(
            input, TableRules{}, pool, 1, progress,
            [&](const std::string& note) { sortedNotes.push_back(note); }, true);
        const RunRow expected = compareRun(ours, sizes, sorted, threads);
        for (const std::uint64_t splitFrom : {std::uint64_t{0}, kInOrder}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, split from " << splitFrom);
            const Read read = place(pool, index, input, splitFrom);
            ASSERT_TRUE(read.placed.has_value());
            const PlacedRun& placed = *read.placed;
            EXPECT_EQ(placed.ranges > 1, threads > 1 && splitFrom == 0);
            EXPECT_EQ(rowFigures(compareRun(ours, sizes, placed, threads)), rowFigures(expected));
            EXPECT_EQ(clusterSizes(placed), clusterSizes(sorted));
            EXPECT_EQ(placed.reads, sorted.reads);
            EXPECT_EQ(placed.firstRead, sorted.firstRead);
            EXPECT_EQ(read.notes, sortedNotes);
            ASSERT_EQ(placed.clusters, sorted.clusters);
            for (std::uint32_t c = 0; c < placed.clusters; ++c)
                EXPECT_EQ(placed.clusterNames.of(c), sorted.clusterNames.of(c));
        }
    }
}

// A run parsed while the reference is still read, on the same pool, is placed once the reference
// is indexed, and scores as it does on a reference ready from the start; a reference that fails
// abandons it, none of its notes said.
TEST_F(PlacedRunTest, ARunParsedBeforeTheReferenceIsReadyWaitsForIt) {
    const std::string run = in("run.tsv");
    writeFile(run, runTable(6000, 40).insert(0, "# a comment, noted\n"));
    const Input input{InputFormat::mmseqs, run, "run"};
    for (const unsigned threads : {1u, 4u}) {
        for (const std::uint64_t splitFrom : {std::uint64_t{0}, kInOrder}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, split from " << splitFrom);
            ThreadPool pool(threads);
            NamedReads ours;
            std::optional<ReferenceIndex> index;
            std::promise<void> indexed;
            const std::shared_future<void> ready = indexed.get_future().share();
            int waits = 0;
            Read read;
            SharedProgress progress("test", 2);
            std::future<void> referenceRead = std::async(std::launch::async, [&] {
                ours = reference(pool);
                index.emplace(ours, pool, 0);
                indexed.set_value();
            });
            read.placed = placeNamedReads(
                input, TableRules{}, pool, 1, progress,
                [&](const std::string& note) { read.notes.push_back(note); }, true,
                [&]() -> const ReferenceIndex* {
                    ++waits;
                    ready.wait();
                    return &*index;
                },
                splitFrom);
            referenceRead.get();
            EXPECT_EQ(waits, 1);
            ASSERT_TRUE(read.placed.has_value());
            const Read direct = place(pool, *index, input, splitFrom);
            const std::vector<std::uint64_t> sizes = clusterSizes(ours);
            EXPECT_EQ(rowFigures(compareRun(ours, sizes, *read.placed, threads)),
                      rowFigures(compareRun(ours, sizes, *direct.placed, threads)));
            EXPECT_EQ(read.notes, direct.notes);

            std::vector<std::string> notes;
            const std::optional<PlacedRun> abandoned = placeNamedReads(
                input, TableRules{}, pool, 1, progress,
                [&](const std::string& note) { notes.push_back(note); }, true,
                []() -> const ReferenceIndex* { return nullptr; }, splitFrom);
            EXPECT_FALSE(abandoned.has_value());
            EXPECT_TRUE(notes.empty());
        }
    }
}

// Each is handed back, whether the repeat falls within one range or across two.
TEST_F(PlacedRunTest, RepeatsAndUnrereadableInputsAreHandedBack) {
    const std::string shared = in("shared.tsv");    // a reference read listed twice
    const std::string outside = in("outside.tsv");  // a read the reference lacks, twice
    const std::string near = in("near.tsv");        // twice on neighbouring lines
    writeFile(shared, runTable(6000, 0).append("r0\tr5\n"));
    writeFile(outside, runTable(6000, 0).insert(0, "r0\tx1\n").append("r0\tx1\n"));
    writeFile(near, runTable(6000, 0).insert(0, "r0\tr1\nr0\tr1\n"));
    for (const unsigned threads : {1u, 4u}) {
        ThreadPool pool(threads);
        const NamedReads ours = reference(pool);
        const ReferenceIndex index(ours, pool, 0);
        for (const std::string& run : {shared, outside, near}) {
            for (const std::uint64_t splitFrom : {std::uint64_t{0}, kInOrder}) {
                SCOPED_TRACE(testing::Message() << run << ", " << threads << " threads");
                const Read read =
                    place(pool, index, Input{InputFormat::mmseqs, run, run}, splitFrom);
                EXPECT_FALSE(read.placed.has_value());
                EXPECT_TRUE(read.notes.empty());
            }
        }
        const Read piped = place(pool, index, Input{InputFormat::mmseqs, "-", "stdin"}, 0);
        EXPECT_FALSE(piped.placed.has_value());
    }
}

}  // namespace
}  // namespace clusterscore::report
