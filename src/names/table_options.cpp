/*
 * Parses the table options into `TableRules` one argument at a time, then checks them against the
 * input formats. The check needs the finished rules and every format, so it belongs after the
 * whole command line is read.
 */
#include "names/table_options.hpp"

#include <algorithm>
#include <string>

#include "io/escape.hpp"

namespace clusterscore {

bool readTableOption(CommandLine& line, TableRules& rules) {
    if (line.isOption("-c", "--columns")) {
        const std::string columns = line.value("--columns");
        const std::size_t comma = columns.find(',');
        // Exactly one comma with text on both sides passes: "read,family" splits at 4, while
        // "read", ",family", "read," and "a,b,c" are refused.
        if (comma == std::string::npos || comma == 0 || comma + 1 == columns.size() ||
            columns.find(',', comma + 1) != std::string::npos) {
            throw UsageError{"--columns takes READ,LABEL (numbers from 1, or header names), not " +
                             quoteBytes(columns)};
        }
        rules.readColumn = columns.substr(0, comma);
        rules.labelColumn = columns.substr(comma + 1);
        return true;
    }
    // Both header options set the same field, so the last one given wins.
    if (line.isOption("", "--header")) {
        rules.header = HeaderRule::skip;
        return true;
    }
    if (line.isOption("", "--no-header")) {
        rules.header = HeaderRule::keep;
        return true;
    }
    return false;
}

void checkTableOptions(const TableRules& rules, std::span<const InputFormat> formats) {
    const bool anyTruth = std::any_of(formats.begin(), formats.end(), [](InputFormat format) {
        return format == InputFormat::truth || format == InputFormat::truthReversed;
    });
    // `readColumn` alone shows that --columns was given, since the parser never stores an empty
    // one.
    if (!rules.readColumn.empty() && !anyTruth) {
        throw UsageError{
            "--columns picks the columns of truth tables (truth:, truth-rev:), and no input is "
            "one"};
    }
}

}  // namespace clusterscore
