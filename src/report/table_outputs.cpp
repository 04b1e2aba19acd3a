/*
 * Staged files are opened at construction and filled in `finish`, where a null pointer means that
 * output was not asked for. The two outputs are independent, and `finish` is meant for one call,
 * since it also finishes the files.
 */
#include "report/table_outputs.hpp"

namespace clusterscore::report {

TableOutputs::TableOutputs(const Options& options, StagedOutputs& staged)
    : format_(options.output) {
    if (!options.tablePath.empty()) report_ = staged.create(options.tablePath);
    if (!options.multiqcPath.empty()) {
        // The arguments have refused any other name.
        multiqcForm_ = multiqcFormOf(options.multiqcPath).value_or(MultiqcForm::tsv);
        multiqc_ = staged.create(options.multiqcPath);
    }
}

void TableOutputs::finish(const ReferenceSummary& reference, const std::vector<RunRow>& rows) {
    if (report_) {
        report_->append(formatReport(format_, reference, rows));
        report_->finish();
    }
    if (multiqc_) {
        multiqc_->append(multiqcTable(multiqcForm_, reference, rows));
        multiqc_->finish();
    }
}

}  // namespace clusterscore::report
