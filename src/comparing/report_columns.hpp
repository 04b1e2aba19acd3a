// The report's columns, in order: one list that every output naming them reads, the tsv, JSON
// and text report and the page's table and glossary (writing/), the help's list of columns
// (report/arguments.cpp), and the tests that compare whole rows.
//
// A column has its name, the line that says what it holds (the glossary's and the help's), and
// the field of a RunRow that holds its value. The field's type is how the value is written, and
// the list says it by the maker of each entry:
//   nameColumn    the run's name (a std::string): as given in tsv and text, a string in JSON
//   countColumn   a count (std::uint64_t): its decimal digits, an integer in JSON
//   scoreColumn   one of clusterscore's single-precision scores (float): as clusterscore
//                 prints it in tsv and text, its exact value in JSON
//   metricColumn  a metric of metrics::Scores (double): six significant digits in tsv and text,
//                 full precision in JSON
// A column that shows another figure is one more entry here, beside the field that holds it
// and what computes it; a maker refuses, at compile time, a field of another type than its own.
// `valueIn` reads a column's value from a row; the value of a name column views the row's
// string and lasts as long as the row. Nothing here allocates.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "comparing/run_comparison.hpp"
#include "metrics/scores.hpp"

namespace clusterscore::report {

// A column's value in one row; its alternative is how it is written.
using ColumnValue = std::variant<std::string_view, std::uint64_t, float, double>;

struct ReportColumn {
    using Field = std::variant<std::string RunRow::*, std::uint64_t RunRow::*, float RunRow::*,
                               double metrics::Scores::*>;

    std::string_view name;
    std::string_view description;
    Field field;

    ColumnValue valueIn(const RunRow& row) const {
        struct Read {
            const RunRow& row;
            ColumnValue operator()(std::string RunRow::*f) const {
                return std::string_view(row.*f);
            }
            ColumnValue operator()(std::uint64_t RunRow::*f) const { return row.*f; }
            ColumnValue operator()(float RunRow::*f) const { return row.*f; }
            ColumnValue operator()(double metrics::Scores::*f) const { return row.metrics.*f; }
        };
        return std::visit(Read{row}, field);
    }
};

constexpr ReportColumn nameColumn(std::string_view name, std::string_view description,
                                  std::string RunRow::*field) {
    return {name, description, field};
}
constexpr ReportColumn countColumn(std::string_view name, std::string_view description,
                                   std::uint64_t RunRow::*field) {
    return {name, description, field};
}
constexpr ReportColumn scoreColumn(std::string_view name, std::string_view description,
                                   float RunRow::*field) {
    return {name, description, field};
}
constexpr ReportColumn metricColumn(std::string_view name, std::string_view description,
                                    double metrics::Scores::*field) {
    return {name, description, field};
}

inline constexpr ReportColumn kReportColumns[] = {
    nameColumn("run", "the run's NAME, or its file as given", &RunRow::run),
    countColumn("reads", "the memberships that the run lists, repeats included", &RunRow::reads),
    countColumn("clusters", "the run's clusters", &RunRow::clusters),
    countColumn("lacks",
                "reference reads that the run does not list; given a reads file, the reads "
                "file's reads that it does not list",
                &RunRow::lacks),
    countColumn("extra", "run reads that the reference does not list", &RunRow::extra),
    scoreColumn("sensitivity",
                "per reference cluster the most reads it shares with one run cluster, summed, "
                "over the run's reads plus the reference reads it lacks",
                &RunRow::sensitivity),
    scoreColumn("precision",
                "per run cluster the most reads it shares with one reference cluster, summed, "
                "over the run's reads",
                &RunRow::precision),
    scoreColumn("f_measure", "the harmonic mean of sensitivity and precision", &RunRow::fMeasure),
    metricColumn("ari",
                 "adjusted Rand index: how alike the two put pairs of reads together or apart, 1 "
                 "when they agree, about 0 by chance",
                 &metrics::Scores::ari),
    metricColumn("homogeneity", "1 when each run cluster holds reads of one reference cluster only",
                 &metrics::Scores::homogeneity),
    metricColumn("completeness", "1 when each reference cluster's reads are all in one run cluster",
                 &metrics::Scores::completeness),
    metricColumn("v_measure", "the harmonic mean of homogeneity and completeness",
                 &metrics::Scores::vMeasure),
    metricColumn("nmi",
                 "normalized mutual information, over the arithmetic mean of the two entropies",
                 &metrics::Scores::nmi),
    metricColumn("ami", "adjusted mutual information: NMI corrected for chance, about 0 by chance",
                 &metrics::Scores::ami),
    metricColumn("fmi",
                 "Fowlkes-Mallows index: the geometric mean of the pair precision and pair recall",
                 &metrics::Scores::fmi),
    countColumn("split",
                "reference clusters whose reads reach two or more run clusters, a lacking read "
                "counting as one",
                &RunRow::split),
    countColumn("merged", "run clusters that hold reads of two or more reference clusters",
                &RunRow::merged),
};

inline std::span<const ReportColumn> reportColumns() {
    return kReportColumns;
}

}  // namespace clusterscore::report
