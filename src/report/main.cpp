// clusterscore-report: scores several runs against one reference, reads matched by name in
// memory, and prints a row of scores and standard metrics per run.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "comparing/lacking_reads.hpp"
#include "comparing/outside_reads.hpp"
#include "comparing/run_comparison.hpp"
#include "inputs/identifier_reads.hpp"
#include "inputs/named_reads.hpp"
#include "io/diagnostics.hpp"
#include "io/file_error.hpp"
#include "io/program_errors.hpp"
#include "io/shared_progress.hpp"
#include "metrics/parallel.hpp"
#include "names/summaries.hpp"
#include "output/staged_outputs.hpp"
#include "output/termination_signals.hpp"
#include "placing/placed_run.hpp"
#include "placing/reference_index.hpp"
#include "reader/placements.hpp"
#include "report/arguments.hpp"
#include "report/detail_outputs.hpp"
#include "util/task_pool.hpp"
#include "util/thread_start.hpp"
#include "writing/report_table.hpp"

namespace {

using namespace clusterscore;
using namespace clusterscore::report;

constexpr std::string_view kProgram = "clusterscore-report";
// Reference placements from this many reads on are packed while the runs are scored.
constexpr std::size_t kPackFrom = std::size_t{1} << 22;
// Inputs are parsed and sorted on at most this many threads, however many are asked for.
constexpr unsigned kMostPoolThreads = 256;
// Runs parsed while the reference is still read, each holding half its reads until then: the
// first four; later runs wait for the reference, so that many runs on a slow reference (one
// decompressed, say) do not all hold theirs at once.
constexpr std::size_t kRunsParsedAhead = 4;

// Every message of the program goes through here, which owns its name and escapes what it says.
// A message that meets a closed standard error ends the call as the pipe's signal would.
void printError(const std::string& message) {
    if (!printDiagnostic(kProgram, message) && errno == EPIPE) raisePipeSignal();
}

constexpr const char* kEmptyReference =
    "holds no reads, so no run can share a read with it (the reference is the first input)";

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

bool writeReport(const std::string& report) {
    const bool written = std::fwrite(report.data(), 1, report.size(), stdout) == report.size();
    if (std::fflush(stdout) == 0 && written) return true;
    if (errno == EPIPE) raisePipeSignal();
    printError(std::string("cannot write the report: ") + std::strerror(errno));
    return false;
}

// Runs `work(i)` for i in [0, count) on up to `threads` threads; returns what each threw. The
// threads take the lowest index left, so where fewer can be started the ones there take every
// index, in order: a task waits only for the first one's (the reference's), taken first.
std::vector<std::exception_ptr> eachInParallel(std::size_t count, unsigned threads,
                                               const std::function<void(std::size_t)>& work) {
    std::vector<std::exception_ptr> errors(count);
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t i; (i = next++) < count;) {
            try {
                work(i);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(std::min<std::size_t>(threads, count));
    for (unsigned t = 1; t < std::min<std::size_t>(threads, count); ++t) {
        try {
            pool.push_back(startThread(worker));
        } catch (const ThreadStartError&) {
            break;
        }
    }
    worker();
    for (std::thread& thread : pool)
        thread.join();
    return errors;
}

// The reference, read and ready for the runs' comparisons.
struct ReadyReference {
    IdentifierReads input;
    Reference shown;  // as the runs' summaries compare with it
    std::vector<std::uint64_t> sizes;
};

// Tasks shared among up to `threads` threads (metrics/parallel.hpp), or in turn for one.
RunTasks onThreads(unsigned threads) {
    if (threads <= 1) return {};
    return [threads](std::size_t count, const std::function<void(std::size_t)>& task) {
        metrics::forEachTask(count, threads, task);
    };
}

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

unsigned metricThreadsFor(const Options& options, std::size_t runs) {
    return std::max<unsigned>(1, options.threads / std::max<std::size_t>(1, runs));
}

// Inputs that name reads, or cluster files beside them: every input is read on a thread of
// its own, known by its names' fingerprints, its parsing tasks on one pool of threads that
// serves the reference first and then the runs in order. The reference is sorted and indexed;
// a named run is parsed beside it and placed on it once it is indexed (placing/placed_run.hpp),
// and a cluster file, or a run that repeats a read, is sorted on its own. Each run is scored as
// soon as it is read, while the later runs are still being read. Messages are held and printed
// in input order, each input's error where it stands.
std::vector<RunRow> scoreNamed(const Options& options, ReferenceSummary& summary,
                               DetailOutputs& details) {
    const std::size_t inputs = options.inputs.size();
    TaskPool pool(std::min(options.threads, kMostPoolThreads));
    std::vector<NamedReads> read(inputs);
    std::vector<std::vector<std::string>> notes(inputs);
    SharedProgress progress{std::string(kProgram), inputs};
    // Set once the reference is read, or has failed: then the runs may go on.
    std::promise<void> referenceSettled;
    const std::shared_future<void> referenceRead = referenceSettled.get_future().share();
    bool referenceUsable = false;  // read, and holding reads
    std::vector<std::uint64_t> sizes;
    std::vector<RunRow> rows(inputs - 1);
    // By run, the reference reads it lacks, for its summary's first lacking read.
    std::vector<LackingBits> lacking(inputs - 1);
    // By run, its first read that the reference lacks, named from its file; not looked for
    // where the run shares no read, which fails the call.
    std::vector<std::string> firstOutside(inputs - 1);
    const unsigned metricThreads = options.threads;
    const auto readInput = [&](std::size_t i) {
        read[i] = readNamedReads(
            options.inputs[i], options.table, pool, static_cast<unsigned>(i), progress,
            [&](const std::string& message) { notes[i].push_back(message); }, details.wanted());
    };
    std::optional<ReferenceIndex> index;  // of the reference's reads, once they are read
    const std::vector<std::exception_ptr> errors =
        eachInParallel(inputs, options.threads, [&](std::size_t i) {
            if (i == 0) {
                struct Settle {
                    std::promise<void>& settled;
                    ~Settle() { settled.set_value(); }
                } settle{referenceSettled};
                readInput(0);
                referenceUsable = read[0].reads > 0;
                if (!referenceUsable) return;
                {
                    const metrics::OnPool onPool(pool, 0);
                    sizes = clusterSizes(read[0], options.threads);
                }
                index.emplace(read[0], pool, 0);
                return;
            }
            const std::size_t r = i - 1;
            // The run's joins and metrics take the pool's threads too, after the reading of
            // every run before it.
            const metrics::OnPool onPool(pool, static_cast<unsigned>(i));
            const auto sinkFor = [&](const std::string& name, const ClusterNames& names) {
                return details.sinkFor(r, name, read[0].clusterNames, names, metricThreads);
            };
            // A run that names its reads is parsed beside the reference, and placed on the
            // reference's reads once they are indexed; one that repeats a read, or a cluster
            // file, is read and sorted on its own, beside the reference.
            if (options.inputs[i].format) {
                if (i > kRunsParsedAhead) referenceRead.wait();
                const auto awaitIndex = [&]() -> const ReferenceIndex* {
                    referenceRead.wait();
                    return referenceUsable ? &*index : nullptr;
                };
                std::optional<PlacedRun> placed = placeNamedReads(
                    options.inputs[i], options.table, pool, static_cast<unsigned>(i), progress,
                    [&](const std::string& message) { notes[i].push_back(message); },
                    details.wanted(), awaitIndex);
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
                        outsideName = asyncOrDeferred(options.threads > 1, [&] {
                            return firstOutsideName(options.inputs[i], options.table, placed->extra,
                                                    placed->plan ? &*placed->plan : nullptr,
                                                    placed->firstExtraRange, progress,
                                                    options.threads, onThreads(options.threads));
                        });
                    }
                    rows[r] = compareRun(read[0], sizes, *placed, metricThreads,
                                         sinkFor(placed->name, placed->clusterNames));
                    if (rows[r].lacks > 0) lacking[r] = lackingBits(*placed);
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
            if (rows[r].extra > 0 && rows[r].shared > 0) {
                const OutsideReads outside = outsideReads(read[0], read[i]);
                if (options.inputs[i].format) {
                    firstOutside[r] =
                        firstOutsideName(options.inputs[i], options.table, outside, nullptr, 0,
                                         progress, options.threads, onThreads(options.threads));
                } else if (const auto lowest = lowestOutsideIdentifier(
                               options.inputs[i], outside, progress, options.threads,
                               onThreads(options.threads))) {
                    firstOutside[r] = std::to_string(*lowest);
                }
            }
            std::string firstRead = std::move(read[i].firstRead);
            read[i] = {};
            read[i].firstRead = std::move(firstRead);
        });
    progress.clear();
    const auto say = [&](std::size_t i) {
        for (const std::string& message : notes[i])
            printError(message);
        if (errors[i]) std::rethrow_exception(errors[i]);
    };
    say(0);
    const NamedReads& reference = read[0];
    if (reference.reads == 0) throw InputError(options.inputs[0].path, kEmptyReference);
    InputCounts referenceCounts;
    referenceCounts.reads = reference.reads;
    referenceCounts.clusters = reference.clusters;
    printError(summaryOf(reference.name, referenceCounts, Reference{}));
    summary = {reference.name, reference.reads, reference.clusters};
    const std::optional<InputFormat> referenceFormat = options.inputs[0].format;
    // A header read as data is a read whose label is its alone: the first cluster, of one read.
    const Reference shown{reference.name, reference.firstRead, reference.reads,
                          isTruthTable(referenceFormat) &&
                              options.table.header == HeaderRule::detect &&
                              reference.headerLine == 0 && sizes.at(0) == 1};
    const std::vector<std::string> firstLacking =
        firstLackingNames(options.inputs[0], options.table, reference, lacking, progress,
                          options.threads, onThreads(options.threads));
    for (std::size_t r = 0; r + 1 < inputs; ++r) {
        say(r + 1);
        if (isToolOutput(referenceFormat) && isTruthTable(options.inputs[r + 1].format))
            printError("warning: " + swappedOrderWarning(rows[r].run, reference.name));
        InputCounts counts;
        counts.reads = rows[r].shared + rows[r].extra;
        counts.clusters = rows[r].clusters;
        counts.referenceReadsSeen = rows[r].shared;
        counts.outsideReference = rows[r].extra;
        counts.firstRead = read[r + 1].firstRead;
        counts.firstLacking = firstLacking[r];
        counts.firstOutside = firstOutside[r];
        printError(summaryOf(rows[r].run, counts, shown));
    }
    return rows;
}

// Cluster files only: every input is read on a thread of its own, the reference beside the
// runs, and each run is scored once the reference is ready. Messages are held and printed in
// input order.
std::vector<RunRow> scoreIdentifiers(const Options& options, ReferenceSummary& summary,
                                     DetailOutputs& details) {
    const std::vector<Input> runs(options.inputs.begin() + 1, options.inputs.end());
    std::vector<std::string> referenceNotes;
    SharedProgress progress{std::string(kProgram), options.inputs.size()};
    // Where no thread can be had for it, the reference is read by the first run that waits.
    std::shared_future<ReadyReference> reference =
        asyncOrDeferred(true, [&] {
            return prepare(
                readIdentifiers(
                    options.inputs[0], progress,
                    [&](const std::string& message) { referenceNotes.push_back(message); },
                    onThreads(options.threads)),
                options.inputs[0].path, options.threads);
        }).share();
    std::vector<RunRow> rows(runs.size());
    std::vector<std::vector<std::string>> notes(runs.size());
    std::vector<InputCounts> counts(runs.size());
    const std::vector<std::exception_ptr> errors =
        eachInParallel(runs.size(), options.threads, [&](std::size_t i) {
            const unsigned threads = metricThreadsFor(options, runs.size());
            const IdentifierReads placed = readIdentifiers(
                runs[i], progress, [&](const std::string& message) { notes[i].push_back(message); },
                onThreads(threads));
            const ReadyReference& ready = reference.get();
            // A cluster file's clusters are named by their numbers.
            static const ClusterNames numbered;
            rows[i] = compareRun(ready.input, ready.sizes, placed, threads,
                                 details.sinkFor(i, placed.name, numbered, numbered, threads));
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
    for (const std::string& message : referenceNotes)
        printError(message);
    const ReadyReference& ready = reference.get();
    printError(summaryOf(ready.input.name, ready.input.counts, Reference{}));
    summary = {ready.input.name, ready.input.placements.size, ready.input.clusters};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        for (const std::string& message : notes[i])
            printError(message);
        if (errors[i]) std::rethrow_exception(errors[i]);
        printError(summaryOf(rows[i].run, counts[i], ready.shown));
    }
    return rows;
}

// Holds each of the standard descriptors that is closed with /dev/null, opened so that using
// it fails as on a closed one (EBADF), so that no file that the call opens takes its number:
// a report printed to a closed standard output must fail, not land in an output file.
void holdClosedStandardDescriptors() {
    for (const int fd : {0, 1, 2}) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int null = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
        if (null >= 0 && null != fd) {
            ::dup3(null, fd, O_CLOEXEC);
            ::close(null);
        }
    }
}

int run(const Options& options, TerminationSignals& signals) {
    holdClosedStandardDescriptors();
    StagedOutputs staged{std::string(kProgram)};
    // Told before anything exists, so that a signal at any moment leaves the outputs' paths as
    // they were, whatever the call had made or moved by then.
    const SignalCleanup cleanup(signals, [&staged] { staged.abandon(); });
    DetailOutputs details(options, staged);
    const bool named = std::any_of(options.inputs.begin(), options.inputs.end(),
                                   [](const Input& input) { return input.format.has_value(); });
    std::vector<RunRow> rows;
    ReferenceSummary summary;
    if (named) {
        rows = scoreNamed(options, summary, details);
    } else {
        rows = scoreIdentifiers(options, summary, details);
    }
    // The files are in place before the report is printed, so that a printed report means
    // complete files; what they replaced is kept until the report is out, and put back if it
    // cannot be printed.
    details.finish(summary, rows);
    staged.commit();
    if (!writeReport(formatReport(options.output, summary, rows))) {
        staged.abandon();
        return 1;
    }
    // Complete: from here a signal no longer turns the call into a failure.
    signals.completed();
    staged.keep();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A write past the limit on file sizes (ulimit -f) fails with EFBIG, told as any write
    // error, instead of ending the call by SIGXFSZ with its staging left; before any thread.
    std::signal(SIGXFSZ, SIG_IGN);
    adviseOnThreadStart("lower --threads, or raise the limit on processes (ulimit -u)");
    TerminationSignals signals;  // first, so that every thread has the signals blocked
    std::ios::sync_with_stdio(false);
    return runReportingErrors(
        kProgram,
        [&] {
            auto parsed = parseArguments(argc, argv, std::cout);
            if (!parsed) return std::cout.flush() ? 0 : 1;
            for (const std::string& note : parsed->notes)
                printError(note);
            return run(*parsed, signals);
        },
        printError);
}
