// clusterscore-convert's command line.
//
// `parseArguments` reads the options and the inputs, each `[NAME=]FORMAT:FILE`, into `Options`.
// An argument that names an existing file is that file, whatever '=' or ':' it holds, and so
// lacks a format; an unknown FORMAT is refused with the nearest format
// (names/format_words.hpp). It prints the help or the version to `out` and returns nullopt when
// asked for either. A command line that cannot be run throws `UsageError` with the message to
// show. Paths are looked at on disk by a stat only, never opened: for the existing files, and
// for the notes, which warn of one file given as two inputs.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "io/command_line.hpp"
#include "names/cluster_formats.hpp"

namespace clusterscore {

struct Input {
    InputFormat format;
    std::string path;
    std::string name;  // the output's name less ".clusters", when the user gave one
    std::string output;
};

struct Options {
    std::string outDir = ".";
    std::optional<std::string> reads;
    std::optional<std::string> readIds;  // an earlier call's read_ids.tsv
    TableRules table;                    // --header, --no-header and --columns
    std::vector<Input> inputs;
    std::vector<std::string> notes;  // "warning: ...", to print before the inputs are read
};

std::optional<Options> parseArguments(int argc, char** argv, std::ostream& out);

}  // namespace clusterscore
