#include "names/table_options.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "io/escape.hpp"

namespace clusterscore {

namespace {

// The digits of the largest column number the tables' reader takes: a line holds at most 1 MiB,
// so fewer columns than a seven-digit number.
constexpr std::size_t kMostColumnDigits = 6;

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A column number without its leading zeros, as the tables' reader takes it.
std::string_view withoutLeadingZeros(std::string_view digits) {
    while (digits.size() > 1 && digits[0] == '0')
        digits.remove_prefix(1);
    return digits;
}

// Why `read,label` picks no two columns, or empty when it may: a number must be from 1 and
// within a line, and the two must not be one column.
std::string columnsFault(std::string_view read, std::string_view label) {
    for (const std::string_view column : {read, label}) {
        if (!allDigits(column)) continue;
        const std::string_view number = withoutLeadingZeros(column);
        if (number.size() > kMostColumnDigits) return "no line holds that many columns";
        if (number == "0") return "columns are numbered from 1";
    }
    const bool same = allDigits(read) && allDigits(label)
                          ? withoutLeadingZeros(read) == withoutLeadingZeros(label)
                          : read == label;
    if (same) return "READ and LABEL are one column";
    return {};
}

// A column as the reader takes it: a number without leading zeros, or the name as given.
std::string columnTaken(std::string_view column) {
    return std::string(allDigits(column) ? withoutLeadingZeros(column) : column);
}

void takeHeaderRule(TableRules& rules, HeaderRule rule) {
    if (rules.header != HeaderRule::detect && rules.header != rule) {
        throw UsageError{"--header and --no-header say opposite things: give one of them"};
    }
    rules.header = rule;
}

}  // namespace

bool readTableOption(CommandLine& line, TableRules& rules) {
    if (line.isOption("-c", "--columns")) {
        const std::string columns = line.value("--columns");
        const std::string usage =
            "--columns takes READ,LABEL: two different column numbers from 1, or two column "
            "names (e.g. --columns 1,3 or --columns read,family), not " +
            quoteBytes(columns);
        const std::size_t comma = columns.find(',');
        if (comma == std::string::npos || comma == 0 || comma + 1 == columns.size() ||
            columns.find(',', comma + 1) != std::string::npos) {
            throw UsageError{usage};
        }
        const std::string read = columns.substr(0, comma);
        const std::string label = columns.substr(comma + 1);
        if (const std::string fault = columnsFault(read, label); !fault.empty()) {
            throw UsageError{usage + ": " + fault};
        }
        rules.readColumn = columnTaken(read);
        rules.labelColumn = columnTaken(label);
        return true;
    }
    if (line.isFlag("--header")) {
        takeHeaderRule(rules, HeaderRule::skip);
        return true;
    }
    if (line.isFlag("--no-header")) {
        takeHeaderRule(rules, HeaderRule::keep);
        return true;
    }
    if (line.isFlag("--drop-size")) {
        rules.drop.size = true;
        return true;
    }
    if (line.isFlag("--drop-mate")) {
        rules.drop.mate = true;
        return true;
    }
    return false;
}

void checkTableOptions(const TableRules& rules, std::span<const InputFormat> formats) {
    const bool anyTruth = std::any_of(formats.begin(), formats.end(), [](InputFormat format) {
        return formatEntry(format).truthTable;
    });
    if (!rules.readColumn.empty() && !anyTruth) {
        std::string truthTables;
        for (const FormatEntry& entry : formatEntries(false)) {
            if (!entry.truthTable) continue;
            truthTables += (truthTables.empty() ? "" : ", ") + std::string(entry.name) + ":";
        }
        throw UsageError{"--columns picks the columns of truth tables (" + truthTables +
                         "), and no input is one"};
    }
    if (rules.drop.any() && formats.empty()) {
        throw UsageError{std::string(rules.drop.size ? "--drop-size" : "--drop-mate") +
                         " drops a suffix from read names, and every input is a cluster file, "
                         "whose reads are numbers"};
    }
}

}  // namespace clusterscore
