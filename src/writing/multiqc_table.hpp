// The table of runs as MultiQC custom content: a file that MultiQC finds by its name
// (*_mqc.tsv, *_mqc.json) and shows as a section of its report, a row per run.
//
// `multiqcFormOf(path)` is the form that the name asks for, by its ending: `_mqc.tsv`, a tsv
// whose configuration stands in '#' lines of YAML before the table, or `_mqc.json`, one JSON
// object holding the configuration and the data; none for any other name, which MultiQC would
// not take for custom content. `multiqcTable(form, reference, rows)` writes it: the section's
// id and title, a description naming the reference, a table plot, and the header of each
// column of comparing/report_columns.hpp's list but the run's name (which is the row's): its
// name, its line, and how MultiQC shows it (a count as a whole number shaded in blue from 0,
// a score or metric with three decimals shaded red to green from 0 to 1, a metric below 0
// as red as 0). The cells are the report's: in the tsv as its tsv writes them, in JSON as its
// JSON does (NaN as null). Every text in the configuration is a double-quoted string, which
// YAML reads as JSON's, so that any name comes through. MultiQC takes one row a name (a run
// listed twice under one name shows once), takes a tsv line starting with '#' for a comment
// (a name starting with '#' is lost there, not in the JSON), and trims known endings such as
// ".txt" from the JSON's names, as it does a sample's.
//
// `isEarlierMultiqcTable(start)` says whether a file starting with `start` is such a file that
// this program wrote, in either form: what --multiqc may replace.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comparing/run_comparison.hpp"

namespace clusterscore::report {

enum class MultiqcForm { tsv, json };

std::optional<MultiqcForm> multiqcFormOf(std::string_view path);

std::string multiqcTable(MultiqcForm form, const ReferenceSummary& reference,
                         const std::vector<RunRow>& rows);

bool isEarlierMultiqcTable(std::string_view start);

}  // namespace clusterscore::report
