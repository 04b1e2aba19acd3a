#include "engine/identifier_call.hpp"

#include <algorithm>
#include <future>
#include <string>
#include <utility>
#include <variant>

#include "comparing/lacking_reads.hpp"
#include "engine/input_threads.hpp"
#include "inputs/identifier_reads.hpp"
#include "io/file_error.hpp"
#include "names/summaries.hpp"
#include "util/thread_pool.hpp"
#include "util/thread_start.hpp"

namespace clusterscore::report {

namespace {

// Reference placements from this many reads on are packed while the runs are scored.
constexpr std::size_t kPackFrom = std::size_t{1} << 22;

// The name of some read of `input`, for the message of a run that shares none: the first in
// the placements' order.
std::string someRead(const IdentifierReads& input) {
    const EntryDecoder decoder(input.placements);
    for (const EntrySpan& span : input.placements.spans) {
        if (span.size > 0) return std::to_string(unmixRead(decoder.key(span, span.data)));
    }
    return {};
}

// A run's summary counts, where no names gave them: from its comparison.
InputCounts countsOf(const IdentifierReads& run, const RunRow& row) {
    InputCounts counts = run.counts;
    counts.reads = run.placements.size;
    counts.clusters = run.clusters;
    counts.outsideReference = row.extra;
    counts.referenceReadsSeen = row.shared;
    counts.firstRead = someRead(run);
    return counts;
}

// The reference, read and ready for the runs' comparisons.
struct ReadyReference {
    IdentifierReads input;
    Reference shown;  // as the runs' summaries compare with it
    std::vector<std::uint64_t> sizes;
};

ReadyReference prepare(IdentifierReads input, const std::string& path, unsigned threads) {
    if (input.placements.size == 0) throw InputError(path, kEmptyReference);
    ReadyReference ready;
    ready.shown = Reference{input.name, someRead(input), input.placements.size};
    ready.sizes = clusterSizes(input, threads);
    if (input.placements.size >= kPackFrom)
        packPlacements(input.placements, input.clusters, threads, onThreads(threads));
    ready.input = std::move(input);
    return ready;
}

// A cluster file read as the scorer reads it, or labels, with their clusters' names when the
// detail wants them.
IdentifierReads readByIdentifier(const ReportInput& input, bool keepClusterNames,
                                 SharedProgress& progress, const NoteSink& note,
                                 const RunTasks& sortTasks) {
    if (const auto* labels = std::get_if<LabelInput>(&input))
        return readLabels(*labels, keepClusterNames, sortTasks);
    return readIdentifiers(std::get<Input>(input), progress, note, sortTasks);
}

}  // namespace

ReportTable scoreIdentifiers(const ReportRequest& request, ClusterDetails& details,
                             SharedProgress& progress) {
    const std::vector<ReportInput> runs(request.inputs.begin() + 1, request.inputs.end());
    const unsigned threads = request.threads;
    const bool keepClusterNames = details.wanted();
    std::vector<std::string> referenceNotes;
    // The reference's tasks first, then each run's in turn.
    ThreadPool pool(std::min(threads, kMostPoolThreads));
    // Where no thread can be had for it, the reference is read by the first run that waits.
    std::shared_future<ReadyReference> reference =
        asyncOrDeferred(true, [&] {
            const OnPool onPool(pool, 0);
            return prepare(
                readByIdentifier(
                    request.inputs[0], keepClusterNames, progress,
                    [&](const std::string& message) { referenceNotes.push_back(message); },
                    onThreads(threads)),
                placeOf(request.inputs[0]), threads);
        }).share();
    std::vector<RunRow> rows(runs.size());
    std::vector<std::vector<std::string>> notes(runs.size());
    std::vector<InputCounts> counts(runs.size());
    const std::vector<std::exception_ptr> errors =
        eachInParallel(runs.size(), threads, [&](std::size_t i) {
            const OnPool onPool(pool, static_cast<unsigned>(i + 1));
            const unsigned metricThreads =
                std::max<unsigned>(1, threads / std::max<std::size_t>(1, runs.size()));
            const IdentifierReads placed = readByIdentifier(
                runs[i], keepClusterNames, progress,
                [&](const std::string& message) { notes[i].push_back(message); },
                onThreads(metricThreads));
            const ReadyReference& ready = reference.get();
            rows[i] = compareRun(ready.input, ready.sizes, placed, metricThreads,
                                 details.sinkFor(i, placed.name, ready.input.clusterNames,
                                                 placed.clusterNames, metricThreads));
            counts[i] = countsOf(placed, rows[i]);
            if (rows[i].lacks > 0) {
                const auto lowest =
                    lowestLackingIdentifier(ready.input.placements, placed.placements);
                if (lowest) counts[i].firstLacking = std::to_string(*lowest);
            }
            if (rows[i].extra > 0 && rows[i].shared > 0) {
                // The run's lowest identifier that the reference lacks: the roles swapped.
                const auto lowest =
                    lowestLackingIdentifier(placed.placements, ready.input.placements);
                if (lowest) counts[i].firstOutside = std::to_string(*lowest);
            }
        });
    // The reference's messages and errors come first, as they would reading in turn.
    reference.wait();
    progress.clear();
    const MessageSink& say = request.messages;
    for (const std::string& message : referenceNotes)
        say(message);
    const ReadyReference& ready = reference.get();
    say(summaryOf(ready.input.name, ready.input.counts, Reference{}));
    ReportTable table;
    table.reference = {ready.input.name, ready.input.placements.size, ready.input.clusters};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        for (const std::string& message : notes[i])
            say(message);
        if (errors[i]) std::rethrow_exception(errors[i]);
        say(summaryOf(rows[i].run, counts[i], ready.shown));
    }
    table.rows = std::move(rows);
    return table;
}

}  // namespace clusterscore::report
