// The whole call of clusterscore-report as a library: a request in, the report's table out.
//
// `scoreReport(request)` reads the reference and the runs, each a file in a format
// (inputs/input.hpp) or labels that the caller holds in memory (inputs/label_reads.hpp), and
// scores every run against the reference: one `RunRow` a run, in the request's order, beside the
// reference's summary. Where any input names its reads (a format other than cluster files),
// every input is compared by name (inputs/named_reads.hpp, placing/placed_run.hpp); otherwise by
// identifier, as the scorer compares cluster files (inputs/identifier_reads.hpp). Labels compare
// as the cluster file of the same clusters would, either way.
//
// What the command line says on standard error goes to `messages`, in input order, whatever the
// threads: each input's notes and warnings, then its summary line ("NAME: R reads in C
// clusters; ..."), and a run's warning that the order made a tool's output the reference. The
// texts carry no program name; nothing is said without a sink. They are said on the calling
// thread, one at a time, once every input is read. A cluster's detail (the per-cluster table,
// the report page) goes to `details` when it wants it (`ClusterDetails`). `progress` shows the
// reading on a terminal; none shows nothing. The engine never writes to standard output or
// standard error, and never exits.
//
// With a reads file (`reads`), the messages open with its line ("FILE: R reads (the reads
// file)"); an input that names a read outside it fails the call as the converter fails it, and a
// run's `lacks` counts the reads file's reads that the run does not list: those the reference
// lacks too, so R minus the run's distinct reads. The other figures stay as they are without it.
//
// Errors: `InputError` (io/file_error.hpp) for an input that cannot be read or understood, holds
// no reads, or shares none with the reference, with the texts the command line prints, after the
// messages of the inputs before it; the first input's error in input order is the one thrown,
// after the reads file's. Labels are named in their errors by their name. `std::invalid_argument`
// for a request of fewer than two inputs, and for a reads file where no input names its reads.
// `ThreadStartError` where no thread can be had at all; an error of a sink goes through as it is.
// Memory: that of the inputs' readings (see their headers), the reference's held while the runs
// are scored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "comparing/run_comparison.hpp"
#include "comparing/search_again.hpp"
#include "engine/report_input.hpp"
#include "inputs/cluster_names.hpp"
#include "inputs/named_reads.hpp"
#include "io/shared_progress.hpp"
#include "names/table_options.hpp"

namespace clusterscore::report {

// Where the comparisons' detail of each cluster goes. `wanted` says whether any is: the named
// inputs then keep their clusters' names. `sinkFor(run, ...)` gives the sink of run `run`'s
// comparison (0 for the first run; comparing/run_comparison.hpp), called on the thread that
// compares it, runs side by side; the names outlive the sink's calls.
class ClusterDetails {
  public:
    virtual bool wanted() const = 0;
    virtual DetailSink sinkFor(std::size_t run, const std::string& name,
                               const ClusterNames& referenceNames, const ClusterNames& runNames,
                               unsigned threads) = 0;

  protected:
    ~ClusterDetails() = default;
};

// A message of the call, as one line without its program's name.
using MessageSink = std::function<void(const std::string&)>;

struct ReportRequest {
    std::vector<ReportInput> inputs;     // the reference first, then at least one run
    TableRules table;                    // --header, --no-header and --columns
    unsigned threads = 1;                // 0 is taken as 1
    ClusterDetails* details = nullptr;   // none: no detail
    MessageSink messages;                // none: nothing said
    SharedProgress* progress = nullptr;  // none: nothing shown
    // A table file from this size on is parsed in ranges side by side (inputs/named_reads.hpp).
    std::uint64_t splitFrom = kSplitInputFrom;
    // A file read again from its start for a run's first lacking or outside read is searched in
    // ranges side by side from this size on (comparing/search_again.hpp).
    std::uint64_t searchSplitFrom = kSplitSearchFrom;
    // --reads: a FASTA or FASTQ file of the reads that the inputs may name (inputs/reads_set.hpp),
    // its names read by `table.drop` too; empty for none. Only where an input names its reads.
    std::string reads;
};

struct ReportTable {
    ReferenceSummary reference;
    std::vector<RunRow> rows;  // one a run, in the request's order
};

ReportTable scoreReport(const ReportRequest& request);

}  // namespace clusterscore::report
