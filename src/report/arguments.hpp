// clusterscore-report's command line.
//
// `parseArguments` reads the options and the inputs, REFERENCE first, each written
// `[NAME=][FORMAT:]FILE`. FORMAT is one of the converter's (`cdhit`, `uc`, `mmseqs`, `truth`,
// `truth-rev`) or `clusters`, the scorer's cluster files, which is the default. An argument
// that names an existing file is that file, whatever '=' or ':' it holds; so is what follows
// NAME=. Otherwise NAME= is recognised before a ':' or a format only, so "./a=b.txt" is a file,
// and what stands before the first ':' is the format when it is one; when it is not one but
// reads as a format's name (names/format_words.hpp), the argument is refused with the nearest
// format, and otherwise the argument is FILE whole. It prints the help or the version to `out`
// and returns nullopt when asked for either. A command line that cannot be run throws
// `UsageError` (among them one file given for both --per-cluster and --html, or either given
// as "-", a --multiqc file whose name MultiQC would not look for, and --reads where every input
// is a cluster file). Paths are looked at on disk by a stat only, never opened: for the existing
// files, and for the notes, which say that an unnamed pipe (/dev/fd/N) is listed as its path and
// that one file is given twice.
// --runs-from's list is the one file read here, by `readList` (report/runs_list.hpp's reader,
// or a caller's own that reads no file, such as a fuzzer's): its runs follow the command
// line's, each line read as an argument is, and a line that cannot be is a usage error that
// names the list and the line; a list that cannot be read throws its `InputError`.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "inputs/input.hpp"
#include "io/command_line.hpp"
#include "names/table_options.hpp"
#include "report/runs_list.hpp"
#include "writing/report_table.hpp"

namespace clusterscore::report {

struct Options {
    OutputFormat output = OutputFormat::tsv;
    unsigned threads = 0;        // 0: one per core
    TableRules table;            // --header, --no-header, --columns, --drop-size, --drop-mate
    std::string reads;           // --reads: none when empty
    std::string perClusterPath;  // --per-cluster: none when empty
    std::string htmlPath;        // --html: none when empty
    std::string tablePath;       // -o: the report's file; empty: standard output
    std::string multiqcPath;     // --multiqc: none when empty
    bool force = false;          // --force: the outputs may replace files that are not theirs
    bool quiet = false;          // -q: only warnings and errors on standard error
    std::vector<Input> inputs;
    std::vector<std::string> commandLine;  // the call's arguments as given, program first
    std::vector<std::string> notes;        // "note: ..." and "warning: ...", to print first
    // Whether the call writes what needs each cluster's name and matches.
    bool wantsClusterDetail() const { return !perClusterPath.empty() || !htmlPath.empty(); }
};

using RunsListReader = std::vector<ListedRun> (*)(const std::string& path);

std::optional<Options> parseArguments(int argc, char** argv, std::ostream& out,
                                      RunsListReader readList = readRunsList);

}  // namespace clusterscore::report
