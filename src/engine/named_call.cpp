#include "engine/named_call.hpp"

#include <algorithm>
#include <future>
#include <latch>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "comparing/lacking_reads.hpp"
#include "comparing/outside_reads.hpp"
#include "engine/input_threads.hpp"
#include "inputs/reads_set.hpp"
#include "io/file_error.hpp"
#include "names/summaries.hpp"
#include "placing/placed_run.hpp"
#include "placing/reference_index.hpp"
#include "util/thread_pool.hpp"
#include "util/thread_start.hpp"

namespace clusterscore::report {

namespace {

// Runs parsed while the reference is still read, each holding half its reads until then: the
// first four; later runs wait for the reference, so that many runs on a slow reference (one
// decompressed, say) do not all hold theirs at once.
constexpr std::size_t kRunsParsedAhead = 4;

}  // namespace

ReportTable scoreNamed(const ReportRequest& request, ClusterDetails& details,
                       SharedProgress& progress) {
    const std::vector<ReportInput>& inputList = request.inputs;
    const std::size_t inputs = inputList.size();
    const unsigned threads = request.threads;
    ThreadPool pool(std::min(threads, kMostPoolThreads));
    std::vector<NamedReads> read(inputs);
    std::vector<std::vector<std::string>> notes(inputs);
    // Set once the reference is read, or has failed: then the runs may go on.
    std::latch referenceRead(1);
    bool referenceUsable = false;  // read, holding reads, and indexed
    std::vector<std::uint64_t> sizes;
    std::vector<RunRow> rows(inputs - 1);
    // By run, the reference reads it lacks, for its summary's first lacking read.
    std::vector<LackingBits> lacking(inputs - 1);
    // By run, its first read that the reference lacks, named from its file; not looked for
    // where the run shares no read, which fails the call.
    std::vector<std::string> firstOutside(inputs - 1);
    const unsigned metricThreads = threads;
    // The reads file, read beside the inputs; by input, its reads outside the reads file's.
    std::shared_future<ReadsSet> readsReady;
    if (!request.reads.empty()) {
        readsReady = asyncOrDeferred(threads > 1, [&] {
                         const OnPool onPool(pool, 0);
                         return readReadsSet(request.reads, request.table.drop, threads, progress);
                     }).share();
    }
    std::vector<std::uint64_t> outsideReadsFile(inputs, 0);
    const auto countOutside = [&](std::size_t i, const ReadBuckets& buckets) {
        if (readsReady.valid()) outsideReadsFile[i] = readsOutside(readsReady.get(), buckets);
    };
    const auto readInput = [&](std::size_t i) {
        const auto priority = static_cast<unsigned>(i);
        if (const auto* labels = std::get_if<LabelInput>(&inputList[i])) {
            read[i] = readNamedReads(*labels, pool, priority, details.wanted());
            return;
        }
        read[i] = readNamedReads(
            std::get<Input>(inputList[i]), request.table, pool, priority, progress,
            [&](const std::string& message) { notes[i].push_back(message); }, details.wanted(),
            request.splitFrom);
    };
    std::optional<ReferenceIndex> index;  // of the reference's reads, once they are read
    const std::vector<std::exception_ptr> errors =
        eachInParallel(inputs, threads, [&](std::size_t i) {
            if (i == 0) {
                struct Settle {
                    std::latch& settled;
                    ~Settle() { settled.count_down(); }
                } settle{referenceRead};
                readInput(0);
                if (read[0].reads == 0) return;
                countOutside(0, read[0].buckets);
                {
                    const OnPool onPool(pool, 0);
                    sizes = clusterSizes(read[0], threads);
                }
                index.emplace(read[0], pool, 0);
                referenceUsable = true;
                return;
            }
            const std::size_t r = i - 1;
            // The run's joins and metrics take the pool's threads too, after the reading of
            // every run before it.
            const OnPool onPool(pool, static_cast<unsigned>(i));
            const auto sinkFor = [&](const std::string& name, const ClusterNames& names) {
                return details.sinkFor(r, name, read[0].clusterNames, names, metricThreads);
            };
            // A run that names its reads is parsed beside the reference, and placed on the
            // reference's reads once they are indexed; a cluster file or labels is read and
            // sorted on its own, beside the reference.
            const Input* file = std::get_if<Input>(&inputList[i]);
            if (file != nullptr && file->format) {
                if (i > kRunsParsedAhead) referenceRead.wait();
                const auto awaitIndex = [&]() -> const ReferenceIndex* {
                    referenceRead.wait();
                    return referenceUsable ? &*index : nullptr;
                };
                std::optional<PlacedRun> placed = placeNamedReads(
                    *file, request.table, pool, static_cast<unsigned>(i), progress,
                    [&](const std::string& message) { notes[i].push_back(message); },
                    details.wanted(), awaitIndex, request.splitFrom);
                referenceRead.wait();
                if (!referenceUsable) return;  // the reference's error ends the call
                if (placed) {
                    // The first read outside the reference is searched for beside the
                    // comparison, which needs only the reads placed.
                    const bool outside =
                        std::any_of(placed->extra.begin(), placed->extra.end(),
                                    [](const auto& bucket) { return !bucket.empty(); });
                    std::future<std::string> outsideName;
                    if (outside) {
                        outsideName = asyncOrDeferred(threads > 1, [&, pooled = pooledHere()] {
                            const OnPool samePool(pooled);
                            return firstOutsideName(*file, request.table, placed->extra,
                                                    placed->plan ? &*placed->plan : nullptr,
                                                    placed->firstExtraRange, progress, threads,
                                                    onThreads(threads), request.searchSplitFrom);
                        });
                    }
                    rows[r] = compareRun(read[0], sizes, *placed, metricThreads,
                                         sinkFor(placed->name, placed->clusterNames));
                    if (rows[r].lacks > 0) lacking[r] = lackingBits(*placed);
                    countOutside(i, placed->extra);
                    if (outsideName.valid()) {
                        std::string name = outsideName.get();
                        if (rows[r].extra > 0 && rows[r].shared > 0)
                            firstOutside[r] = std::move(name);
                    }
                    read[i].firstRead = std::move(placed->firstRead);
                    return;
                }
            }
            readInput(i);
            referenceRead.wait();
            if (!referenceUsable) return;  // the reference's error ends the call
            rows[r] = compareRun(read[0], sizes, read[i], metricThreads,
                                 sinkFor(read[i].name, read[i].clusterNames));
            if (rows[r].lacks > 0) lacking[r] = lackingBits(read[0], read[i]);
            countOutside(i, read[i].buckets);
            if (rows[r].extra > 0 && rows[r].shared > 0) {
                const OutsideReads outside = outsideReads(read[0], read[i]);
                std::optional<std::uint32_t> lowest;
                if (file == nullptr) {
                    lowest = lowestOutsidePosition(std::get<LabelInput>(inputList[i]), outside);
                } else if (file->format) {
                    firstOutside[r] =
                        firstOutsideName(*file, request.table, outside, nullptr, 0, progress,
                                         threads, onThreads(threads), request.searchSplitFrom);
                } else {
                    lowest = lowestOutsideIdentifier(*file, outside, progress, threads,
                                                     onThreads(threads), request.searchSplitFrom);
                }
                if (lowest) firstOutside[r] = std::to_string(*lowest);
            }
            std::string firstRead = std::move(read[i].firstRead);
            read[i] = {};
            read[i].firstRead = std::move(firstRead);
        });
    progress.clear();
    const MessageSink& say = request.messages;
    const auto sayAbout = [&](std::size_t i) {
        for (const std::string& message : notes[i])
            say(message);
        if (errors[i]) std::rethrow_exception(errors[i]);
    };
    const ReadsSet* readsSet = readsReady.valid() ? &readsReady.get() : nullptr;
    if (readsSet != nullptr)
        say(readsSet->name + ": " + plural(readsSet->reads, "read") + " (the reads file)");
    // An input that names a read that the reads file lacks fails the call where it stands.
    const auto checkReads = [&](std::size_t i) {
        if (readsSet == nullptr || outsideReadsFile[i] == 0) return;
        failOnReadOutside(std::get_if<Input>(&inputList[i]), placeOf(inputList[i]), request.table,
                          *readsSet, outsideReadsFile[i], progress);
    };
    sayAbout(0);
    const NamedReads& reference = read[0];
    if (reference.reads == 0) throw InputError(placeOf(inputList[0]), kEmptyReference);
    checkReads(0);
    InputCounts referenceCounts;
    referenceCounts.reads = reference.reads;
    referenceCounts.clusters = reference.clusters;
    say(summaryOf(reference.name, referenceCounts, Reference{}));
    ReportTable table;
    table.reference = {reference.name, reference.reads, reference.clusters};
    const std::optional<InputFormat> referenceFormat = formatOf(inputList[0]);
    // A header read as data is a read whose label is its alone: the first cluster, of one read.
    const Reference shown{reference.name, reference.firstRead, reference.reads,
                          formatEntry(referenceFormat).truthTable &&
                              request.table.header == HeaderRule::detect &&
                              reference.headerLine == 0 && sizes.at(0) == 1};
    // Labels are no file to read again: as for a cluster file, none is named that way.
    const Input* referenceFile = std::get_if<Input>(&inputList[0]);
    const OnPool onPool(pool, 0);
    const std::vector<std::string> firstLacking = firstLackingNames(
        referenceFile != nullptr ? *referenceFile : Input{}, request.table, reference, lacking,
        progress, threads, onThreads(threads), request.searchSplitFrom);
    for (std::size_t r = 0; r + 1 < inputs; ++r) {
        sayAbout(r + 1);
        checkReads(r + 1);
        if (formatEntry(referenceFormat).toolOutput &&
            formatEntry(formatOf(inputList[r + 1])).truthTable)
            say("warning: " + swappedOrderWarning(rows[r].run, reference.name));
        InputCounts counts;
        counts.reads = rows[r].shared + rows[r].extra;
        counts.clusters = rows[r].clusters;
        counts.referenceReadsSeen = rows[r].shared;
        counts.outsideReference = rows[r].extra;
        counts.firstRead = read[r + 1].firstRead;
        counts.firstLacking = firstLacking[r];
        counts.firstOutside = firstOutside[r];
        say(summaryOf(rows[r].run, counts, shown));
        if (readsSet != nullptr) rows[r].lacks = readsSet->reads - counts.reads;
    }
    table.rows = std::move(rows);
    return table;
}

}  // namespace clusterscore::report
