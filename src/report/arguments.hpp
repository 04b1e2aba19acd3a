// clusterscore-report's command line.
//
// `parseArguments` reads the options and the inputs, REFERENCE first, each written
// `[NAME=][FORMAT:]FILE`. FORMAT is one of the converter's (`cdhit`, `uc`, `mmseqs`, `truth`,
// `truth-rev`) or `clusters`, the scorer's cluster files, which is the default: an argument is
// taken as FILE whole unless what stands before its first ':' is a format, optionally after
// NAME=, and NAME= is recognised before a ':' or a format only, so "./a=b.txt" is a file. It
// prints the help or the version to `out` and returns nullopt when asked for either. A command
// line that cannot be run throws `UsageError` (among them one file given for both --per-cluster
// and --html, or either given as "-"); nothing on disk is looked at.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "io/command_line.hpp"
#include "names/cluster_formats.hpp"

namespace clusterscore::report {

struct Input {
    std::optional<InputFormat> format;  // none: a cluster file
    std::string path;
    std::string name;  // as the report and messages show it: NAME, or else the path
};

enum class OutputFormat { tsv, json, text };

struct Options {
    OutputFormat output = OutputFormat::tsv;
    unsigned threads = 0;        // 0: one per core
    TableRules table;            // --header, --no-header and --columns
    std::string perClusterPath;  // --per-cluster: none when empty
    std::string htmlPath;        // --html: none when empty
    bool force = false;          // --force: the outputs may replace files that are not theirs
    std::vector<Input> inputs;
    std::vector<std::string> commandLine;  // the call's arguments as given, program first
    // Whether the call writes what needs each cluster's name and matches.
    bool wantsClusterDetail() const { return !perClusterPath.empty() || !htmlPath.empty(); }
};

std::optional<Options> parseArguments(int argc, char** argv, std::ostream& out);

}  // namespace clusterscore::report
