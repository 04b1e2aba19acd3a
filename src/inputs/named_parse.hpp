// Parsing a named input into fingerprints and cluster numbers, in order or in ranges of its
// file side by side, for a sink that takes them a chunk at a time: the sorted buckets of
// inputs/named_reads.hpp, or the places on a reference of placing/placed_run.hpp.
//
// A sink has `file(keys, numbers, count)`: `count` reads (at most kParseChunk) in the order the
// parse met them, each its name's fingerprint and the parse's number of its cluster. Parsed in
// order, those numbers are the input's; parsed in ranges, they are the range's own, which
// `RangesParsed::clusterOf[range]` takes to the input's once every range is parsed. Both ways
// give the input's counts, first read, cluster names and notes as reading it in order does
// (see inputs/named_reads.hpp for when a file is split, and how a range that fails is told).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inputs/cluster_names.hpp"
#include "inputs/cluster_numbers.hpp"
#include "inputs/identifier_reads.hpp"
#include "inputs/input.hpp"
#include "io/byte_source.hpp"
#include "io/file_ranges.hpp"
#include "io/open_input.hpp"
#include "io/shared_progress.hpp"
#include "names/cluster_formats.hpp"
#include "names/summaries.hpp"
#include "util/fingerprint.hpp"
#include "util/thread_pool.hpp"

namespace clusterscore::report {

constexpr std::size_t kParseChunk = 64;

// What one parse of a named input gives beside its sink's reads. Ranges are parsed side by
// side, each into its own, which must then share no cache line with another's.
template <typename Sink>
struct alignas(64) ParsedInto {
    explicit ParsedInto(Sink made) : sink(std::move(made)) {}

    Sink sink;
    ClusterNumbers clusters;
    InputNotes notes;
    std::uint64_t memberships = 0;
    std::string firstRead;
};

// What an input read either way tells of itself.
struct InputTally {
    std::uint64_t memberships = 0;  // reads listed, repeats included
    std::uint32_t clusters = 0;
    std::string firstRead;         // the first listed, for messages
    std::uint64_t headerLine = 0;  // the line skipped as a header, 0 for none
    ClusterNames clusterNames;     // held when asked for
    std::size_t ranges = 1;        // of its file parsed side by side; 1: read in order
};

template <typename Sink>
void parseInto(InputFormat format, const ByteReader& read, const std::string& path,
               const TableRules& rules, ParsedInto<Sink>& parsed) {
    // A chunk of a batch in two loops. The first takes each read's fingerprint, a chain of
    // multiplications, where the chains of several reads overlap, and sees which memberships
    // open a run of one cluster, whose lookups it starts to load (a truth table's labels change
    // on every line, in a table larger than the nearest cache). The second numbers the clusters.
    std::array<Fingerprint, kParseChunk> keys;
    std::array<std::uint32_t, kParseChunk> numbers;
    std::array<bool, kParseChunk> again;  // the cluster of the membership before
    parsed.notes = parseClusterBatches(
        format, read, path,
        [&](std::span<const Membership> batch) {
            if (parsed.memberships == 0 && !batch.empty()) parsed.firstRead = batch[0].read;
            parsed.memberships += batch.size();
            std::string_view previous;  // the cluster before in the batch; empty for none
            std::uint32_t number = 0;   // its number
            for (std::size_t from = 0; from < batch.size(); from += kParseChunk) {
                const std::size_t count = std::min(kParseChunk, batch.size() - from);
                for (std::size_t i = 0; i < count; ++i) {
                    const Membership& membership = batch[from + i];
                    keys[i] = fingerprintOf(membership.read);
                    again[i] = !membership.ownCluster && !previous.empty() &&
                               ClusterNumbers::same(membership.cluster, previous);
                    if (!membership.ownCluster && !again[i])
                        parsed.clusters.prefetch(membership.cluster);
                    previous = membership.ownCluster ? std::string_view() : membership.cluster;
                }
                for (std::size_t i = 0; i < count; ++i) {
                    const Membership& membership = batch[from + i];
                    if (membership.ownCluster) {
                        number = parsed.clusters.fresh(membership.read);
                    } else if (!again[i]) {
                        number = parsed.clusters.of(membership.cluster);
                    }
                    numbers[i] = number;
                }
                parsed.sink.file(keys.data(), numbers.data(), count);
            }
        },
        rules);
}

// A file cut for parsing in ranges, and the rules of its ranges after the first.
struct RangePlan {
    std::vector<std::uint64_t> ends;  // of each range, in bytes
    TableRules later;
};

// Whether and how `input`, open as `file`, is parsed in `ranges` ranges (see
// inputs/named_reads.hpp); nothing to read it in order.
std::optional<RangePlan> planRanges(const Input& input, const TableRules& table, unsigned ranges,
                                    std::uint64_t splitFrom, const FileRanges& file);

// The bytes of range r of `plan`, as its parse reads them.
ByteReader rangeReader(const FileRanges& file, const RangePlan& plan, std::size_t r,
                       SharedProgress& progress);

// Numbers the clusters of the ranges as the input in order numbers them, by their first
// member, range after range; returns each range's numbers in the input's, and sets `out`'s
// count and, when kept, names.
std::vector<std::vector<std::uint32_t>> numberAcross(std::span<ClusterNumbers* const> ranges,
                                                     bool keepClusterNames, InputTally& out);

// The source of an input read in order, and its name in messages.
ByteSource openNamed(const Input& input, SharedProgress& progress);

// Parses a tool's output or a truth table in file order into `sink`, with the notes the
// converter gives; returns the sink.
template <typename Sink>
Sink parseInOrder(const Input& input, const TableRules& table, SharedProgress& progress,
                  const NoteSink& note, bool keepClusterNames, Sink sink, InputTally& out) {
    const ByteSource source = openNamed(input, progress);
    ParsedInto<Sink> parsed(std::move(sink));
    if (keepClusterNames) parsed.clusters.keepNames();
    parseInto(*input.format, source.read, source.name, table, parsed);
    out.memberships = parsed.memberships;
    out.firstRead = std::move(parsed.firstRead);
    out.headerLine = parsed.notes.headerLine;
    out.clusters = parsed.clusters.count();
    if (keepClusterNames) out.clusterNames = parsed.clusters.takeNames();
    noteAbout(input, source.name, parsed.notes, Clustering{}, note);
    return std::move(parsed.sink);
}

template <typename Sink>
struct RangesParsed {
    std::vector<Sink> sinks;                            // by range
    std::vector<std::vector<std::uint32_t>> clusterOf;  // by range
    RangePlan plan;                                     // how the file was cut
};

// Parses a large table in ranges of its file, each a task of `pool`, range r into the sink
// `makeSink(r, ranges)`. Nothing when the input is not one to split, or when a range fails or
// holds what only the whole file's order can tell: the caller then reads it in order. The file
// is cut into `waves` times the pool's threads, parsed a wave of ranges at a time, in file
// order, and `afterWave(first, last, parsed)` is called once the sinks of ranges [first, last),
// `parsed[r].sink`, hold their reads, so that it can take them before the next wave fills more
// (it may be called for a wave whose ranges then turn out not whole).
struct NoWaves {
    template <typename Sinks>
    void operator()(std::size_t, std::size_t, Sinks&) const {}
};

template <typename Sink, typename MakeSink, typename AfterWave = NoWaves>
std::optional<RangesParsed<Sink>> parseInRanges(const Input& input, const TableRules& table,
                                                ThreadPool& pool, unsigned priority,
                                                std::uint64_t splitFrom, SharedProgress& progress,
                                                const NoteSink& note, bool keepClusterNames,
                                                const MakeSink& makeSink, InputTally& out,
                                                unsigned waves = 1,
                                                const AfterWave& afterWave = {}) {
    const InputFormat format = *input.format;
    const bool splittable = formatEntry(format).splitsInRanges;
    const std::optional<FileRanges> file =
        !splittable || pool.threads() < 2 || input.path == kStandardInputPath
            ? std::nullopt
            : FileRanges::open(input.path);
    if (!file) return std::nullopt;
    const std::optional<RangePlan> plan =
        planRanges(input, table, pool.threads() * waves, splitFrom, *file);
    if (!plan) return std::nullopt;
    const std::size_t count = plan->ends.size();
    std::vector<ParsedInto<Sink>> ranges;
    ranges.reserve(count);
    for (std::size_t r = 0; r < count; ++r)
        ranges.emplace_back(makeSink(r, count));
    std::vector<char> failed(count, 0);  // by range; not vector<bool>, whose bits share words
    const std::size_t perWave = (count + waves - 1) / waves;
    for (std::size_t first = 0; first < count; first += perWave) {
        const std::size_t last = std::min(count, first + perWave);
        pool.run(last - first, priority, [&](std::size_t i) {
            const std::size_t r = first + i;
            try {
                if (keepClusterNames) ranges[r].clusters.keepNames();
                parseInto(format, rangeReader(*file, *plan, r, progress), input.path,
                          r == 0 ? table : plan->later, ranges[r]);
            } catch (...) {
                failed[r] = 1;
            }
        });
        if (std::find(failed.begin(), failed.end(), 1) != failed.end()) return std::nullopt;
        afterWave(first, last, ranges);
    }
    const bool whole = std::find(failed.begin(), failed.end(), 1) == failed.end() &&
                       (ranges[0].memberships > 0 || ranges[0].notes.headerLine > 0) &&
                       file->unchanged();
    if (!whole) return std::nullopt;
    InputNotes notes = std::move(ranges[0].notes);
    std::vector<ClusterNumbers*> numbers;
    for (ParsedInto<Sink>& range : ranges) {
        numbers.push_back(&range.clusters);
        if (out.memberships == 0) out.firstRead = std::move(range.firstRead);
        out.memberships += range.memberships;
        if (&range == &ranges[0]) continue;
        notes.names += range.notes.names;
        notes.namesAtCdhitCut += range.notes.namesAtCdhitCut;
        notes.longestName = std::max(notes.longestName, range.notes.longestName);
        notes.columns = std::max(notes.columns, range.notes.columns);
    }
    RangesParsed<Sink> parsed;
    parsed.clusterOf = numberAcross(numbers, keepClusterNames, out);
    parsed.plan = *plan;
    out.ranges = count;
    out.headerLine = notes.headerLine;
    noteAbout(input, input.path, notes, Clustering{}, note);
    for (ParsedInto<Sink>& range : ranges)
        parsed.sinks.push_back(std::move(range.sink));
    return parsed;
}

}  // namespace clusterscore::report
