// The files that show each run's clusters: the per-cluster table (--per-cluster) and the report
// page (--html), written whole or not at all.
//
// `DetailOutputs(options, staged)` creates the files at once in `staged`
// (output/staged_outputs.hpp), so that a path that cannot be written fails before any input is
// read; report/output_checks.hpp has checked what they may replace. A FIFO, a device or
// /dev/stdout is written in place, never replaced. As the engine's `ClusterDetails`
// (engine/report_call.hpp), `sinkFor(run, ...)` gives the detail sink of a run's comparison
// (comparing/run_comparison.hpp): it writes the run's rows of the table, the first run's into the
// file itself and every other's into a scratch file of its own, since runs are scored side by side,
// and keeps what the page draws of the run. `finish` puts the table together in run order and
// writes the page; the caller then commits `staged`. Without --per-cluster and --html it does
// nothing, and `wanted` is false.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comparing/run_comparison.hpp"
#include "engine/report_call.hpp"
#include "inputs/cluster_names.hpp"
#include "output/output_file.hpp"
#include "output/staged_outputs.hpp"
#include "report/arguments.hpp"
#include "writing/report_page.hpp"
#include "writing/report_table.hpp"
#include "writing/run_pictures.hpp"

namespace clusterscore::report {

class DetailOutputs final : public ClusterDetails {
  public:
    DetailOutputs(const Options& options, StagedOutputs& staged);
    bool wanted() const override { return table_ != nullptr || page_ != nullptr; }

    // The sink for run `run` (0 for the first run), or none when nothing is wanted. The names
    // must outlive the call of the sink.
    DetailSink sinkFor(std::size_t run, const std::string& name, const ClusterNames& referenceNames,
                       const ClusterNames& runNames, unsigned threads) override;

    void finish(const ReferenceSummary& reference, const std::vector<RunRow>& rows);

  private:
    std::string tablePath_;
    bool gzip_ = false;
    StagedOutputs& staged_;
    std::unique_ptr<OutputFile> table_;
    std::unique_ptr<OutputFile> page_;
    std::mutex mutex_;  // guards the two vectors below, which runs on other threads fill
    std::vector<std::string>
        parts_;  // scratch files by run, written whole; the first run's is table_
    std::vector<RunPictures> pictures_;  // by run
    PageCall pageCall_;                  // what the page says of the call
};

}  // namespace clusterscore::report
