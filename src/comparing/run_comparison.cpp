#include "comparing/run_comparison.hpp"

#include <algorithm>
#include <future>
#include <latch>
#include <utility>

#include "comparison.hpp"
#include "reader/placement_join.hpp"
#include "util/large_buffer.hpp"
#include "util/thread_pool.hpp"
#include "util/thread_start.hpp"

namespace clusterscore::report {

namespace {

// From this many run clusters on, the rows' loop asks for a run cluster's entry kAhead reads
// before it needs it.
constexpr std::uint32_t kFarColumns = 1 << 16;
constexpr std::size_t kAhead = 16;
// Cluster files' reads are joined in this many parts, split by their mixed identifiers.
constexpr std::size_t kIdentifierParts = 256;
// The loop tells the detail's reference rows as final this many at a time.
constexpr std::uint32_t kRowsTold = 1 << 12;
// The expected mutual information is computed beside the rows where the run's clusters hold
// this many shared reads each on average, or more (see compareBy).
constexpr std::uint64_t kEarlyExpectationReads = 64;

// What the comparison needs of one run, however its reads are known.
struct RunShape {
    std::string name;
    std::uint32_t clusters = 0;
    std::uint64_t memberships = 0;
    std::uint64_t reads = 0;                            // distinct
    std::function<std::vector<std::uint64_t>()> sizes;  // its clusters' distinct reads
};

// Each join thread counts its rows in an array of its own, so threads are bounded to keep
// those arrays small beside the reads: rows x threads at most this share of the reads.
constexpr std::uint64_t kReadsPerRowCount = 8;

// The threads that count `reads` into arrays of `counts` entries each, one array a thread: at
// most `threads` and `parts`, and few enough for the arrays to stay small beside the reads.
unsigned countingThreads(std::uint64_t reads, std::uint64_t counts, std::uint64_t parts,
                         unsigned threads) {
    const std::uint64_t bound = reads / (std::max<std::uint64_t>(1, counts) * kReadsPerRowCount);
    return static_cast<unsigned>(
        std::clamp<std::uint64_t>(std::min(bound, parts), 1, std::max(1u, threads)));
}

// Files the shared reads by row: `filed[rowStart[r], rowStart[r + 1])` are the run clusters of
// row r's shared reads. `join(part, shared, upcoming)` joins one of `parts` disjoint parts of
// the reads (see compareBy); each of `joiners` threads joins a run of parts twice, once to
// count its reads of each row and once to file them after those of the threads before it, so
// a row's reads are filed in an order that depends on the threads, which nothing downstream
// sees. Returns how many reference reads the run lacks.
template <typename Join>
std::uint64_t fileByRow(const Join& join, std::size_t parts, std::uint32_t rows, unsigned joiners,
                        LargeArray<std::uint64_t>& rowStart, LargeArray<std::uint32_t>& filed) {
    // Thread t's share of the parts, joined in order; what they lack.
    const auto joinShare = [&](std::size_t t, const auto& shared, const auto& upcoming) {
        std::uint64_t lacking = 0;
        for (std::size_t part = parts * t / joiners; part < parts * (t + 1) / joiners; ++part)
            lacking += join(part, shared, upcoming);
        return lacking;
    };
    std::vector<LargeArray<std::uint64_t>> counts(joiners);
    std::vector<std::uint64_t> lacking(joiners, 0);
    forEachTask(joiners, joiners, [&](std::size_t t) {
        counts[t] = LargeArray<std::uint64_t>::zeroed(rows);
        std::uint64_t* count = counts[t].data();
        lacking[t] = joinShare(
            t, [&](std::uint32_t r, std::uint32_t) { ++count[r]; },
            [&](std::uint32_t r) { __builtin_prefetch(&count[r]); });
    });
    // Each thread's counts become where its reads of the row go.
    std::uint64_t at = 0;
    for (std::uint32_t r = 0; r < rows; ++r) {
        rowStart[r] = at;
        for (LargeArray<std::uint64_t>& count : counts)
            at += std::exchange(count[r], at);
    }
    rowStart[rows] = at;
    filed = LargeArray<std::uint32_t>(at);  // every entry is written before it is read
    forEachTask(joiners, joiners, [&](std::size_t t) {
        std::uint64_t* next = counts[t].data();
        joinShare(
            t, [&](std::uint32_t r, std::uint32_t c) { filed[next[r]++] = c; },
            [&](std::uint32_t r) { __builtin_prefetch(&next[r]); });
    });
    std::uint64_t lacks = 0;
    for (const std::uint64_t part : lacking)
        lacks += part;
    return lacks;
}

// Scores a run against the reference from `join(part, shared, upcoming)` for each part in
// [0, parts), which calls shared(r, c) for each read in both (r its reference cluster, c its
// run cluster) of that part, may call upcoming(r) with a row that a call of `shared` soon comes
// to, and returns how many reference reads of the part the run lacks; the parts split the reads
// between them, and each part is joined twice, visiting the same reads in the same order.
template <typename Join>
RunRow compareBy(const Join& join, std::size_t parts, std::uint32_t rows,
                 std::uint64_t referenceReads, const std::vector<std::uint64_t>& referenceSizes,
                 const RunShape& run, unsigned metricThreads, const DetailSink& sink) {
    const std::uint32_t columns = run.clusters;
    RunRow row;
    row.run = run.name;
    row.reads = run.memberships;
    row.clusters = columns;

    // The tables that the rows fill are fresh memory, whose first touch costs about as much as
    // the joins: with threads to spare, they are made ready beside the joins.
    struct Tables {
        LargeArray<RunColumn> column;  // what the rows find of each run cluster
        SharedReadTable referenceBest, runBest;
        metrics::ContingencyTable table;
    };
    // Each piece beside the joins runs on its waiter instead where no thread can be had.
    std::future<Tables> ready = asyncOrDeferred(metricThreads > 1, [&] {
        Tables made{LargeArray<RunColumn>(columns),
                    emptySharedReadTable(rows),
                    emptySharedReadTable(columns),
                    {}};
        std::fill(made.column.data(), made.column.data() + columns, RunColumn{});
        made.table.referenceSizes.assign(referenceSizes.begin(), referenceSizes.end());
        made.table.items = referenceReads;
        made.table.cells.reserve(referenceReads);
        return made;
    });

    // The run clusters' sizes, which only the detail needs, are counted beside the joins too.
    std::future<std::vector<std::uint64_t>> runSizesReady;
    if (sink) {
        runSizesReady = asyncOrDeferred(metricThreads > 1, run.sizes);
    }

    // Where each row's run clusters start in `filed`, row r + 1's start ending row r's.
    LargeArray<std::uint64_t> rowStart(std::size_t{rows} + 1);
    LargeArray<std::uint32_t> filed;
    const unsigned joiners = countingThreads(referenceReads, rows, parts, metricThreads);
    row.lacks = fileByRow(join, parts, rows, joiners, rowStart, filed);
    row.shared = rowStart[rows];
    row.extra = run.reads - row.shared;

    // The expected mutual information, the costliest metric, needs only the sizes on each side:
    // with threads to spare it is computed beside the rows, from the run clusters' shared reads
    // counted in `filed`, and a singleton for each reference read that the run lacks. That pays
    // where clusters are large, 64 shared reads each or more on average: only there are the
    // distinct sizes many, the expectation slow, and the counts below 0.2 bytes a read.
    std::latch counted(1);  // `filed` is read until then
    std::future<metrics::Expectation> expectation;
    bool early = metricThreads > 1 && columns <= filed.size() / kEarlyExpectationReads;
    if (early) {
        try {
            expectation = startAsync([&, pooled = pooledHere()] {
                const OnPool samePool(pooled);
                std::vector<std::uint64_t> sizes;
                try {
                    sizes.resize(columns);
                    for (std::uint64_t i = 0; i < filed.size(); ++i)
                        ++sizes[filed[i]];
                } catch (...) {
                    counted.count_down();  // the error comes with the expectation
                    throw;
                }
                counted.count_down();
                return metrics::expectationOf(referenceSizes, sizes, row.lacks, referenceReads,
                                              metricThreads);
            });
        } catch (const ThreadStartError&) {
            early = false;  // computed with the other metrics, in turn
        }
    }
    if (!early) counted.count_down();

    Tables tables = ready.get();
    LargeArray<RunColumn>& column = tables.column;
    SharedReadTable& referenceBest = tables.referenceBest;
    metrics::ContingencyTable& table = tables.table;
    std::vector<std::uint32_t> touched;
    std::uint64_t lackingReads = 0;

    // The reference clusters' rows of the detail are taken as the loop finishes them, every
    // kRowsTold rows told; the loop's end tells them all, even when it ends by an exception, so
    // that the thread taking them always ends.
    std::vector<std::uint32_t> partners(sink ? rows : 0);
    std::atomic<std::uint32_t> finished{0};
    const auto tell = [&finished](std::uint32_t rowsFinal) {
        finished.store(rowsFinal, std::memory_order_release);
        finished.notify_all();
    };
    const ReferenceRows referenceRows{
        referenceSizes, std::span<const std::uint64_t>(rowStart.data(), std::size_t{rows} + 1),
        referenceBest.bestOverlaps, partners};
    std::future<void> referenceTaken;
    struct TellAll {
        std::function<void()> tell;
        ~TellAll() { tell(); }
    };
    const TellAll tellAll{[&] { tell(rows); }};
    if (sink && sink.referenceRows) {
        referenceTaken = asyncOrDeferred(metricThreads > 1, [&] {
            sink.referenceRows(ReferenceProgress{referenceRows, &finished});
        });
    }
    // Many run clusters are far apart in memory: each is asked for a few reads before its turn.
    const bool far = columns >= kFarColumns;
    for (std::uint32_t r = 0; r < rows; ++r) {
        touched.clear();
        for (std::uint64_t i = rowStart[r]; i < rowStart[r + 1]; ++i) {
            if (far && i + kAhead < filed.size()) __builtin_prefetch(&column[filed[i + kAhead]]);
            const std::uint32_t c = filed[i];
            if (column[c].count++ == 0) touched.push_back(c);
        }
        // Cells in column order, so that the lowest column wins a tie, as in the scorer.
        std::sort(touched.begin(), touched.end());
        std::uint64_t best = 0;
        for (const std::uint32_t c : touched) {
            RunColumn& of = column[c];
            const std::uint64_t shared = std::exchange(of.count, 0);
            table.cells.push_back(metrics::ContingencyCell{r, c, shared});
            of.size += shared;
            ++of.rowsReached;
            if (shared > best) {
                best = shared;
                referenceBest.bestOverlaps[r] = overlapOf(c, shared);
            }
            if (shared > sharedReadsOf(of.best)) of.best = overlapOf(r, shared);
        }
        const std::uint64_t lacking = referenceSizes[r] - (rowStart[r + 1] - rowStart[r]);
        if (touched.size() + lacking >= 2) ++row.split;
        if (sink) {
            partners[r] = static_cast<std::uint32_t>(touched.size());
            if ((r + 1) % kRowsTold == 0) tell(r + 1);
        }
        // Each lacking read is a run cluster of its own, after the run's own clusters.
        for (std::uint64_t i = 0; i < lacking; ++i) {
            table.cells.push_back(metrics::ContingencyCell{
                r, static_cast<std::uint32_t>(columns + lackingReads++), 1});
        }
    }
    counted.wait();
    filed.discard();
    tell(rows);
    if (referenceTaken.valid()) referenceTaken.get();  // and its error, if it had one
    if (sink) {
        const std::vector<std::uint64_t> runSizes = runSizesReady.get();
        sink.detail(ComparisonDetail{
            referenceRows, std::span<const RunColumn>(column.data(), columns), runSizes,
            std::span<const metrics::ContingencyCell>(table.cells.data(), table.cells.size())});
    }
    SharedReadTable& runBest = tables.runBest;
    table.runSizes.reserve(columns + lackingReads);
    for (std::uint32_t c = 0; c < columns; ++c) {
        table.runSizes.push_back(column[c].size);
        runBest.bestOverlaps[c] = column[c].best;
        row.merged += column[c].rowsReached >= 2;
    }
    table.runSizes.resize(columns + lackingReads, 1);
    column.discard();

    computePrecisionAndRecall(row.sensitivity, row.precision, referenceBest, runBest, row.lacks,
                              run.memberships);
    row.fMeasure = fMeasureOf(row.sensitivity, row.precision);
    if (expectation.valid()) {
        const metrics::Expectation early = expectation.get();
        row.metrics = metrics::score(table, metricThreads, &early);
    } else {
        row.metrics = metrics::score(table, metricThreads);
    }
    return row;
}

// A named run, sorted or placed, joined with the named reference bucket by bucket.
template <typename Run, typename Join>
RunRow compareNamed(const NamedReads& reference, const std::vector<std::uint64_t>& referenceSizes,
                    const Run& run, const Join& join, unsigned metricThreads,
                    const DetailSink& sink) {
    return compareBy(join, reference.buckets.size(), reference.clusters, reference.reads,
                     referenceSizes,
                     RunShape{run.name, run.clusters, run.memberships, run.reads,
                              [&] { return clusterSizes(run); }},
                     metricThreads, sink);
}

}  // namespace

RunRow compareRun(const IdentifierReads& reference,
                  const std::vector<std::uint64_t>& referenceSizes, const IdentifierReads& run,
                  unsigned metricThreads, const DetailSink& sink) {
    // The reads in parts of their mixed identifiers, which threads join apart.
    const KeyParts referenceParts(reference.placements, kIdentifierParts);
    const KeyParts runParts(run.placements, kIdentifierParts);
    const auto join = [&](std::size_t part, const auto& shared, const auto& upcoming) {
        return joinMapsWithin(reference.placements, run.placements, referenceParts, runParts, part,
                              shared, upcoming);
    };
    return compareBy(join, kIdentifierParts, reference.clusters, reference.placements.size,
                     referenceSizes,
                     RunShape{run.name, run.clusters, run.memberships, run.placements.size,
                              [&] { return clusterSizes(run); }},
                     metricThreads, sink);
}

namespace {

// The sizes of `clusters` clusters, counted from `items` reads in `parts` parts: each task
// counts a share of the parts, count(part, sizes) adding its reads to the task's own array, as
// the joins count rows.
template <typename CountPart>
std::vector<std::uint64_t> countedInParts(std::uint64_t items, std::uint32_t clusters,
                                          std::size_t parts, unsigned threads,
                                          const CountPart& count) {
    const unsigned tasks = countingThreads(items, clusters, parts, threads);
    std::vector<std::vector<std::uint64_t>> sizes(tasks);
    forEachTask(tasks, tasks, [&](std::size_t t) {
        sizes[t].assign(clusters, 0);
        for (std::size_t part = parts * t / tasks; part < parts * (t + 1) / tasks; ++part)
            count(part, sizes[t].data());
    });
    for (unsigned t = 1; t < tasks; ++t) {
        for (std::uint32_t c = 0; c < clusters; ++c)
            sizes[0][c] += sizes[t][c];
    }
    return std::move(sizes[0]);
}

}  // namespace

std::vector<std::uint64_t> clusterSizes(const IdentifierReads& input, unsigned threads) {
    const SortedPlacements& map = input.placements;
    const EntryDecoder decoder(map);
    return countedInParts(map.size, input.clusters, map.spans.size(), threads,
                          [&](std::size_t s, std::uint64_t* sizes) {
                              const EntrySpan& span = map.spans[s];
                              const unsigned char* entry = span.data;
                              for (std::size_t i = 0; i < span.size; ++i) {
                                  ++sizes[decoder.cluster(entry)];
                                  entry += decoder.entryBytes;
                              }
                          });
}

std::vector<std::uint64_t> clusterSizes(const NamedReads& input, unsigned threads) {
    return countedInParts(input.reads, input.clusters, input.buckets.size(), threads,
                          [&](std::size_t b, std::uint64_t* sizes) {
                              for (const NamedRead& read : input.buckets[b])
                                  ++sizes[read.cluster];
                          });
}

RunRow compareRun(const NamedReads& reference, const std::vector<std::uint64_t>& referenceSizes,
                  const NamedReads& run, unsigned metricThreads, const DetailSink& sink) {
    // Bucket by bucket, each a sorted merge.
    const auto join = [&](std::size_t b, const auto& shared, const auto&) {
        std::uint64_t lacking = 0;
        const std::span<const NamedRead> theirs = run.buckets[b];
        std::size_t j = 0;
        for (const NamedRead& read : reference.buckets[b]) {
            while (j < theirs.size() && theirs[j] < read)
                ++j;
            if (j < theirs.size() && theirs[j].sameRead(read)) {
                shared(read.cluster, theirs[j].cluster);
                ++j;
            } else {
                ++lacking;
            }
        }
        return lacking;
    };
    return compareNamed(reference, referenceSizes, run, join, metricThreads, sink);
}

std::vector<std::uint64_t> clusterSizes(const PlacedRun& run) {
    std::vector<std::uint64_t> sizes(run.clusters, 0);
    const std::uint32_t* at = run.at.data();
    for (std::size_t p = 0; p < run.at.size(); ++p) {
        if (at[p] != 0) ++sizes[at[p] - 1];
    }
    for (const std::vector<NamedRead>& bucket : run.extra) {
        for (const NamedRead& read : bucket)
            ++sizes[read.cluster];
    }
    return sizes;
}

RunRow compareRun(const NamedReads& reference, const std::vector<std::uint64_t>& referenceSizes,
                  const PlacedRun& run, unsigned metricThreads, const DetailSink& sink) {
    std::array<std::uint64_t, 257> start{};  // of each bucket's places
    for (std::size_t b = 0; b < 256; ++b)
        start[b + 1] = start[b] + reference.buckets[b].size();
    // Bucket by bucket, each reference read beside its place.
    const auto join = [&](std::size_t b, const auto& shared, const auto&) {
        std::uint64_t lacking = 0;
        const std::uint32_t* at = run.at.data() + start[b];
        const std::vector<NamedRead>& ours = reference.buckets[b];
        for (std::size_t i = 0; i < ours.size(); ++i) {
            if (at[i] == 0) {
                ++lacking;
            } else {
                shared(ours[i].cluster, at[i] - 1);
            }
        }
        return lacking;
    };
    return compareNamed(reference, referenceSizes, run, join, metricThreads, sink);
}

}  // namespace clusterscore::report
