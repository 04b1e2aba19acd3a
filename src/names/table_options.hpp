// The options that say how tables are read, which the converter and the report share.
//
// `readTableOption` takes the current argument when it is one of them, into `rules`, and says
// whether it was: `-c/--columns READ,LABEL` (each a 1-based column number or a header name),
// `--header` and `--no-header`, and `--drop-size` and `--drop-mate`, which drop a suffix from
// every read name (`NameSuffixes`, names/cluster_formats.hpp). It refuses columns that cannot be
// two: not two, a number 0 or past any line (more than six digits), or twice the same column;
// and --header with --no-header. `checkTableOptions`, given the formats of the inputs that name
// their reads, refuses --columns when no input is a truth table, the only kind it applies to,
// and --drop-size or --drop-mate when no input names its reads. Both throw `UsageError`.
#pragma once

#include <span>

#include "io/command_line.hpp"
#include "names/cluster_formats.hpp"

namespace clusterscore {

bool readTableOption(CommandLine& line, TableRules& rules);

void checkTableOptions(const TableRules& rules, std::span<const InputFormat> formats);

// The lines of the help text that describe these options.
inline constexpr const char* kTableOptionsHelp =
    R"(  -c, --columns READ,LABEL
                       read truth tables (truth, truth-rev) by these columns: 1-based numbers,
                       or names on their header line (e.g. --columns read,family); without
                       it a table of more than two columns is read as its first two, with a
                       note
      --header         skip the first line of every truth table (truth, truth-rev)
      --no-header      read the first line of a table as data, even if it looks like a header
      --drop-size      drop a trailing ";size=N" (or ";size=N;"), as VSEARCH and USEARCH
                       write it, from every read name of every input and the reads file
      --drop-mate      drop a trailing "/1" or "/2", a mate's suffix, from every read name of
                       every input and the reads file; with --drop-size, "r/1;size=3" is "r"
)";

}  // namespace clusterscore
