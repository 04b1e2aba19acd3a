// The table of runs as files: -o's report, in the format of -f, and --multiqc's MultiQC table
// (writing/multiqc_table.hpp), written whole or not at all.
//
// `TableOutputs(options, staged)` creates the files at once in `staged`
// (output/staged_outputs.hpp), so that a path that cannot be written fails before any input is
// read; report/output_checks.hpp has checked what they may replace. `finish(reference, rows)`
// writes them; the caller then commits `staged`. Without -o FILE the report goes to standard
// output (`toStandardOutput`), which -o - asks for too; without --multiqc there is no table.
#pragma once

#include <memory>
#include <vector>

#include "comparing/run_comparison.hpp"
#include "output/output_file.hpp"
#include "output/staged_outputs.hpp"
#include "report/arguments.hpp"
#include "writing/multiqc_table.hpp"
#include "writing/report_table.hpp"

namespace clusterscore::report {

class TableOutputs {
  public:
    TableOutputs(const Options& options, StagedOutputs& staged);
    bool toStandardOutput() const { return report_ == nullptr; }
    void finish(const ReferenceSummary& reference, const std::vector<RunRow>& rows);

  private:
    OutputFormat format_;
    MultiqcForm multiqcForm_ = MultiqcForm::tsv;
    std::unique_ptr<OutputFile> report_;
    std::unique_ptr<OutputFile> multiqc_;
};

}  // namespace clusterscore::report
