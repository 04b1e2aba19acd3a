// What the files that a call writes may replace, checked before any of them is made.
//
// `checkOutputs(options)` looks at the path of every output of the call: -o's report (when it
// names a file), --multiqc's table, --per-cluster's table and --html's page. It refuses, as a
// usage error, an output that would replace an input (by path, as the same file, or as the file
// on standard input that the input "-" reads), two outputs that are one file under two names,
// and, without --force, an output that would replace a file that is neither empty nor an
// earlier output of its option: a report in any format (writing/report_table.hpp), a MultiQC
// table (writing/multiqc_table.hpp), a per-cluster table, known by its header line, inflated
// where compressed, and a page, which starts with "<!DOCTYPE html>" and names
// clusterscore-report as its generator or in its title in its first KiB. Paths are looked at
// (output/output_target.hpp), never written; one that cannot be looked at throws
// `OutputError`.
#pragma once

#include "report/arguments.hpp"

namespace clusterscore::report {

void checkOutputs(const Options& options);

}  // namespace clusterscore::report
