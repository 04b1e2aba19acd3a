// Writing the report: one row per run, in the format asked for, a column for each of
// comparing/report_columns.hpp's list, in its order.
//
// `formatReport` writes the rows as a whole text, for standard output:
//   tsv   a header line of the column names, then a row per run, tab-separated
//   json  {"reference": {"name", "reads", "clusters"}, "runs": [{column: value, ...}, ...]}
//   text  the tsv's columns aligned with spaces, for a terminal
// Sensitivity, precision and F-measure are written as clusterscore writes them ("%g" of the
// single-precision score, "-nan" for a not-a-number, util/score_text.hpp); in JSON they are the
// score's exact value (its double, "%.17g"), which "%g" writes as that text, and null for a
// not-a-number. The other metrics have six significant digits in tsv and text, and full
// precision ("%.17g") in JSON. Names are written as given in tsv and text (a tab or a line feed
// in one becomes a space, so that rows stay rows), and as JSON strings in JSON: well-formed UTF-8
// as it is, control characters escaped, and a byte that is not UTF-8 as the code point of its
// number ("\u00ff" for 0xff, Latin-1's reading), so that the JSON always parses. `jsonValue`
// writes one value as the JSON report does, and `jsonString` any text as it writes a name.
//
// `isEarlierReport(start)` says whether a file starting with `start` is a report that this
// program wrote, in any format: JSON's opening, or a header line of column names, run first
// (a report of a version with fewer columns too), what -o may replace.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "comparing/report_columns.hpp"
#include "comparing/run_comparison.hpp"

namespace clusterscore::report {

enum class OutputFormat { tsv, json, text };

// A row's cells in the column order of comparing/report_columns.hpp, as tsv and text write
// them. Every output of the table, the page's too, reads that one list.
std::vector<std::string> reportCells(const RunRow& row);

std::string formatReport(OutputFormat format, const ReferenceSummary& reference,
                         const std::vector<RunRow>& rows);

std::string jsonValue(const ColumnValue& value);
std::string jsonString(std::string_view text);

bool isEarlierReport(std::string_view start);

}  // namespace clusterscore::report
