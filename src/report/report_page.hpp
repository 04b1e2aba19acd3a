// The report page: one self-contained HTML file, with inline CSS and SVG, no script and nothing
// loaded from anywhere, so that it opens offline, from a mail attachment as well.
//
// `reportPage` writes:
//   - the reference's name, reads and clusters, and the table of runs, with the cells of the
//     tsv report (report/report_table.hpp);
//   - a bar chart of sensitivity, precision and F-measure per run;
//   - per run, recovery by reference cluster size, the 20 largest reference clusters split
//     among run clusters, and the 20 run clusters that merge the most reference clusters
//     (report/run_pictures.hpp).
// Every drawn number is also in the SVG as data attributes (data-value, data-reads,
// data-clusters...) and in a <title>, so that tests and readers can take them back. Charts
// use the Okabe-Ito palette, which readers with every common colour-vision deficiency tell
// apart, with dark text and outlines that print. The page has a bound on its size whatever
// the input: the table lists at most `kListedRuns` runs, the score chart draws `kChartedRuns`,
// `kDetailedRuns` runs get their own charts, names are cut (report/run_pictures.hpp), and the
// page says where it leaves something out.
#pragma once

#include <string>
#include <vector>

#include "report/report_table.hpp"
#include "report/run_comparison.hpp"
#include "report/run_pictures.hpp"

namespace clusterscore::report {

inline constexpr std::size_t kListedRuns = 1000;
inline constexpr std::size_t kChartedRuns = 50;
inline constexpr std::size_t kDetailedRuns = 10;

// `pictures` holds one entry per row, in the rows' order; only the first kDetailedRuns are
// drawn, so the caller may leave the others empty.
std::string reportPage(const ReferenceSummary& reference, const std::vector<RunRow>& rows,
                       const std::vector<RunPictures>& pictures);

}  // namespace clusterscore::report
