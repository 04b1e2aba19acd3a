// A named run placed on the reference as it is parsed must score as the same run read and sorted
// on its own: the same row, the same cluster sizes, the same notes, on any threads and whether
// its file is read in order or in ranges, from a file or a pipe, in one parse. A run that repeats
// a read keeps it as the sorted reading does, or fails as it fails.
#include "placing/placed_run.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <future>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "comparing/run_comparison.hpp"
#include "io/file_error.hpp"
#include "io/shared_progress.hpp"
#include "placing/reference_index.hpp"
#include "support/row_figures.hpp"
#include "support/test_folder.hpp"

namespace clusterscore::report {
namespace {

using test_support::rowFigures;
using test_support::slurp;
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

// A --uc run of reads `r0` ... and `x0` ... (which the reference lacks), with repeats: every
// fifth reference read listed again in another cluster, numbered before or after its first, and
// some of them a third time in the first cluster; half the outside reads listed twice.
std::string ucRun(int reads, int extra) {
    std::string text;
    const auto line = [&](int cluster, char prefix, int read) {
        text.append(cluster % 3 == 0 ? "S\t" : "H\t").append(std::to_string(cluster));
        text.append("\t5\t*\t*\t*\t*\t*\t").append(1, prefix).append(std::to_string(read));
        text.append("\t*\n");
    };
    for (int i = 0; i < reads; ++i) {
        if (i % 17 == 3) continue;  // lacking
        line(i / 9 * 13 % 97, 'r', i);
        if (i % 5 == 0) line(i * 7 % 97, 'r', i);
    }
    for (int i = 0; i < extra; ++i) {
        line(i % 5 + 40, 'x', i);
        if (i % 2 == 0) line(i * 3 % 11, 'x', i);
    }
    for (int i = 0; i < reads; i += 50)
        line(0, 'r', i);
    return text;
}

// Writes `text` into the named pipe `path` on a thread of its own, which the caller joins once
// the pipe has been read; a reader that leaves early ends the writing without a SIGPIPE.
std::thread writeInto(const std::string& path, std::string text) {
    return std::thread([path, text = std::move(text)] {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const int fd = ::open(path.c_str(), O_WRONLY);
        if (fd < 0) return;
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t wrote = ::write(fd, text.data() + at, text.size() - at);
            if (wrote <= 0) break;
            at += static_cast<std::size_t>(wrote);
        }
        ::close(fd);
    });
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

// A run whose format may repeat a read (--uc), read once: each read kept in the lowest cluster
// that lists it, the reference's reads and the ones it lacks alike, as the sorted reading keeps
// it; every membership counted and the repeats warned of, from a file and from a pipe.
TEST_F(PlacedRunTest, RepeatsAreKeptInTheirLowestClusterAsTheSortedRunKeepsThem) {
    const std::string file = in("run.uc");
    writeFile(file, ucRun(6000, 40));
    const std::string fifo = in("run.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const unsigned threads : {1u, 4u}) {
        ThreadPool pool(threads);
        const NamedReads ours = reference(pool);
        const std::vector<std::uint64_t> sizes = clusterSizes(ours);
        const ReferenceIndex index(ours, pool, 0);
        SharedProgress progress("test", 1);
        std::vector<std::string> sortedNotes;
        const NamedReads sorted = readNamedReads(
            Input{InputFormat::uc, file, "run"}, TableRules{}, pool, 1, progress,
            [&](const std::string& note) { sortedNotes.push_back(note); }, true, 0);
        ASSERT_EQ(sortedNotes.size(), 1u);
        EXPECT_EQ(sortedNotes[0],
                  "warning: run: 1262 memberships repeat a read already listed; "
                  "kept, the scorer counts each of them");
        const RunRow expected = compareRun(ours, sizes, sorted, threads);
        for (const bool piped : {false, true}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, piped " << piped);
            std::thread writer;
            if (piped) writer = writeInto(fifo, ucRun(6000, 40));
            const Read read =
                place(pool, index, Input{InputFormat::uc, piped ? fifo : file, "run"}, 0);
            if (writer.joinable()) writer.join();
            ASSERT_TRUE(read.placed.has_value());
            const PlacedRun& placed = *read.placed;
            EXPECT_EQ(rowFigures(compareRun(ours, sizes, placed, threads)), rowFigures(expected));
            EXPECT_EQ(clusterSizes(placed), clusterSizes(sorted));
            EXPECT_EQ(placed.reads, sorted.reads);
            EXPECT_EQ(placed.memberships, sorted.memberships);
            EXPECT_EQ(read.notes, sortedNotes);
            // Read by read: the same cluster for every reference read, the same reads outside.
            for (std::size_t b = 0; b < 256; ++b) {
                for (std::size_t k = 0; k < ours.buckets[b].size(); ++k) {
                    const NamedRead& mine = ours.buckets[b][k];
                    const auto& theirs = sorted.buckets[b];
                    const auto at = std::lower_bound(theirs.begin(), theirs.end(), mine);
                    const std::uint32_t want =
                        at != theirs.end() && at->sameRead(mine) ? at->cluster + 1 : 0;
                    ASSERT_EQ(placed.at.data()[index.start(b) + k], want) << "bucket " << b;
                }
                std::vector<std::pair<std::uint64_t, std::uint32_t>> extra;
                for (const NamedRead& read : placed.extra[b])
                    extra.emplace_back(read.high, read.cluster);
                std::vector<std::pair<std::uint64_t, std::uint32_t>> outside;
                for (const NamedRead& read : sorted.buckets[b]) {
                    if (!std::binary_search(ours.buckets[b].begin(), ours.buckets[b].end(), read))
                        outside.emplace_back(read.high, read.cluster);
                }
                EXPECT_EQ(extra, outside) << "bucket " << b;
            }
        }
    }
}

// Where the format lists each read once, a repeat is the sorted reading's error, with the same
// lines, after the same notes, whether it falls within one range or across two; from a pipe, the
// error that says the lines cannot be told.
TEST_F(PlacedRunTest, ARepeatWhereEachReadIsListedOnceIsTheSortedReadingsError) {
    const std::string shared = in("shared.tsv");    // a reference read listed twice
    const std::string outside = in("outside.tsv");  // a read the reference lacks, twice
    const std::string near = in("near.tsv");        // twice on neighbouring lines
    writeFile(shared, runTable(6000, 0).append("r0\tr5\n"));
    writeFile(outside, runTable(6000, 0).insert(0, "# noted\nr0\tx1\n").append("r0\tx1\n"));
    writeFile(near, runTable(6000, 0).insert(0, "r0\tr1\nr0\tr1\n"));
    const std::string fifo = in("run.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto failure = [](const auto& call) {
        try {
            call();
        } catch (const InputError& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    for (const unsigned threads : {1u, 4u}) {
        ThreadPool pool(threads);
        const NamedReads ours = reference(pool);
        const ReferenceIndex index(ours, pool, 0);
        for (const std::string& run : {shared, outside, near}) {
            const Input input{InputFormat::mmseqs, run, run};
            std::vector<std::string> sortedNotes;
            SharedProgress progress("test", 1);
            const std::string expected = failure([&] {
                readNamedReads(
                    input, TableRules{}, pool, 1, progress,
                    [&](const std::string& note) { sortedNotes.push_back(note); }, true, kInOrder);
            });
            EXPECT_NE(expected.find(" listed twice (first on line "), std::string::npos)
                << expected;
            for (const std::uint64_t splitFrom : {std::uint64_t{0}, kInOrder}) {
                SCOPED_TRACE(testing::Message()
                             << run << ", " << threads << " threads, split from " << splitFrom);
                std::vector<std::string> notes;
                EXPECT_EQ(failure([&] {
                              placeNamedReads(
                                  input, TableRules{}, pool, 1, progress,
                                  [&](const std::string& note) { notes.push_back(note); }, true,
                                  index, splitFrom);
                          }),
                          expected);
                EXPECT_EQ(notes, sortedNotes);
            }
            std::thread writer = writeInto(fifo, slurp(run));
            SharedProgress progress2("test", 1);
            const std::string piped = failure([&] {
                placeNamedReads(
                    Input{InputFormat::mmseqs, fifo, "piped"}, TableRules{}, pool, 1, progress2,
                    [](const std::string&) {}, true, index);
            });
            writer.join();
            EXPECT_EQ(piped, fifo +
                                 ": a read is listed twice; read the input from a file to be "
                                 "told on which lines");
        }
    }
}

// A run from a pipe is placed in its one parse, as the same run from a file is.
TEST_F(PlacedRunTest, APipedRunIsPlacedAsTheSameFile) {
    const std::string file = in("run.tsv");
    const std::string text = runTable(6000, 40).insert(0, "# a comment, noted\n");
    writeFile(file, text);
    const std::string fifo = in("run.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        ThreadPool pool(threads);
        const NamedReads ours = reference(pool);
        const std::vector<std::uint64_t> sizes = clusterSizes(ours);
        const ReferenceIndex index(ours, pool, 0);
        const Read fromFile = place(pool, index, Input{InputFormat::mmseqs, file, "run"}, 0);
        std::thread writer = writeInto(fifo, text);
        const Read piped = place(pool, index, Input{InputFormat::mmseqs, fifo, "run"}, 0);
        writer.join();
        ASSERT_TRUE(fromFile.placed.has_value());
        ASSERT_TRUE(piped.placed.has_value());
        EXPECT_EQ(piped.placed->ranges, 1u);
        EXPECT_EQ(rowFigures(compareRun(ours, sizes, *piped.placed, threads)),
                  rowFigures(compareRun(ours, sizes, *fromFile.placed, threads)));
        EXPECT_EQ(clusterSizes(*piped.placed), clusterSizes(*fromFile.placed));
        EXPECT_EQ(piped.notes.size(), fromFile.notes.size());
    }
}

}  // namespace
}  // namespace clusterscore::report
