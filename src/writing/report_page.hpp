// The report page: one self-contained HTML file, with inline CSS and SVG, no script and nothing
// loaded from anywhere, so that it opens offline, from a mail attachment as well.
//
// `reportPage` writes:
//   - the program's version and the command line that made the page, each argument quoted as
//     a POSIX shell would read it back, and how the reference was read (its format, file and
//     columns);
//   - the reference's name, reads and clusters, and the table of runs, with the cells of the
//     tsv report (writing/report_table.hpp), then a glossary of its columns from the same list;
//     on screen the table scrolls sideways where it is wider than the window, in print it
//     wraps to the page;
//   - a bar chart of sensitivity, precision and F-measure per run;
//   - per run, recovery by reference cluster size, the 20 largest reference clusters split
//     among run clusters, and the 20 run clusters that merge the most reference clusters
//     (writing/run_pictures.hpp).
// Every drawn number is also in the SVG as data attributes (data-value, data-reads,
// data-clusters...) and in a <title>, so that tests and readers can take them back. Charts
// use the Okabe-Ito palette, which readers with every common colour-vision deficiency tell
// apart, with dark text and outlines that print. The page has a bound on its size whatever
// the input: the table lists at most `kListedRuns` runs, the score chart draws `kChartedRuns`,
// `kDetailedRuns` runs get their own charts, names are cut in the middle
// (writing/run_pictures.hpp), whole in their tooltips up to `kTitleNameBytes`, and the page says
// where it leaves something out. Bytes from the inputs that are not UTF-8 are shown as the
// Latin-1 characters of their numbers, so that the page is always UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "comparing/run_comparison.hpp"
#include "writing/report_table.hpp"
#include "writing/run_pictures.hpp"

namespace clusterscore::report {

inline constexpr std::size_t kListedRuns = 1000;
inline constexpr std::size_t kChartedRuns = 50;
inline constexpr std::size_t kDetailedRuns = 10;
inline constexpr std::size_t kTitleNameBytes = 1024;   // a name in a tooltip, cut in the middle
inline constexpr std::size_t kShownCallBytes = 16384;  // the command line, cut in the middle

// What a page's first lines say of the program that wrote it: its generator mark (before the
// version), and the start of its title, which pages written before the mark carry too.
inline constexpr std::string_view kPageGeneratorMark =
    "<meta name=\"generator\" content=\"clusterscore-report";
inline constexpr std::string_view kPageTitleMark = "<title>clusterscore-report: ";

// What the page says of the call that made it.
struct PageCall {
    std::vector<std::string> commandLine;  // the arguments as given, the program first
    // How the reference was read: "truth:t.tsv, reads from column 1, labels from column 2".
    std::string reference;
};

// `pictures` holds one entry per row, in the rows' order; only the first kDetailedRuns are
// drawn, so the caller may leave the others empty.
std::string reportPage(const ReferenceSummary& reference, const std::vector<RunRow>& rows,
                       const std::vector<RunPictures>& pictures, const PageCall& call);

}  // namespace clusterscore::report
