/*
 * Turns rows of run results into one text, as tsv, aligned text or JSON, and recognises the
 * opening of such a text later. The column list drives all of it: headers take its names, and a
 * cell is a column's valueIn(row), a variant that one visitor writes for tsv and text and another
 * for JSON. The tsv and text writers share reportCells, so their cells agree. isEarlierReport
 * tests for what the writers put first, so a change to the JSON opening or to the header line has
 * to be made there too.
 */
#include "writing/report_table.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <variant>

#include "inputs/cluster_names.hpp"
#include "util/score_text.hpp"
#include "util/utf8_text.hpp"

namespace clusterscore::report {

namespace {

// Joins several lambdas into one callable with an overloaded operator(), so that std::visit calls
// the one whose parameter type matches what the variant holds.
template <typename... Writers>
struct Overloaded : Writers... {
    using Writers::operator()...;
};
// Spelled out for compilers that do not deduce an aggregate's template arguments (clang 14).
template <typename... Writers>
Overloaded(Writers...) -> Overloaded<Writers...>;

// snprintf would cut at 39 characters. The longest result of "%.17g" for a finite number has 24: a
// sign, 17 digits, a point and an exponent such as e-308.
std::string printed(const char* format, double value) {
    char text[40];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A metric in tsv and text: six significant digits, as "%g".
std::string metricText(double value) {
    return printed("%g", value);
}

// A number in JSON: the double's shortest exact form, null when it is not a number.
std::string jsonNumber(double value) {
    // Seventeen significant digits are enough for a finite double to be read back as the same
    // value.
    return std::isnan(value) ? "null" : printed("%.17g", value);
}

// A cell as tsv and text write it.
std::string plainCell(const ColumnValue& value) {
    return std::visit(Overloaded{[](std::string_view name) { return tableCell(name); },
                                 [](std::uint64_t count) { return std::to_string(count); },
                                 [](float score) { return scoreText(score); },
                                 [](double metric) { return metricText(metric); }},
                      value);
}

std::vector<std::string> columnNames() {
    std::vector<std::string> names;
    for (const ReportColumn& column : reportColumns())
        names.emplace_back(column.name);
    return names;
}

std::string tsv(const std::vector<RunRow>& rows) {
    std::string out;
    // An empty `out` marks the first column, so tabs stand between names and none leads the line.
    for (const ReportColumn& column : reportColumns())
        out.append(out.empty() ? "" : "\t").append(column.name);
    out += '\n';
    for (const RunRow& row : rows) {
        const std::vector<std::string> cells = reportCells(row);
        // The index decides on the tab here, since `out` already holds the header by now.
        for (std::size_t c = 0; c < cells.size(); ++c)
            out += (c > 0 ? "\t" : "") + cells[c];
        out += '\n';
    }
    return out;
}

std::string text(const std::vector<RunRow>& rows) {
    std::vector<std::vector<std::string>> table{columnNames()};
    for (const RunRow& row : rows)
        table.push_back(reportCells(row));
    const std::size_t columns = reportColumns().size();
    // Widths are in bytes and include the header row, so no cell is wider than its column and the
    // subtraction for `pad` cannot wrap below zero.
    std::vector<std::size_t> width(columns, 0);
    for (const auto& line : table) {
        for (std::size_t c = 0; c < columns; ++c)
            width[c] = std::max(width[c], line[c].size());
    }
    std::string out;
    for (const auto& line : table) {
        std::string printedLine;
        for (std::size_t c = 0; c < columns; ++c) {
            // The run's name to the left, the numbers to the right.
            const std::string pad(width[c] - line[c].size(), ' ');
            // With a width of 5, the cell "42" becomes two separating spaces, three of padding,
            // then the digits.
            printedLine += c == 0 ? line[c] + pad : "  " + pad + line[c];
        }
        while (!printedLine.empty() && printedLine.back() == ' ')
            printedLine.pop_back();
        out += printedLine + '\n';
    }
    return out;
}

std::string json(const ReferenceSummary& reference, const std::vector<RunRow>& rows) {
    std::string out = "{\"reference\": {\"name\": " + jsonString(reference.name) +
                      ", \"reads\": " + std::to_string(reference.reads) +
                      ", \"clusters\": " + std::to_string(reference.clusters) + "},\n\"runs\": [";
    // The comma goes before every run but the first, so that no rows at all still give a valid
    // empty array.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        out += r > 0 ? ",\n  {" : "\n  {";
        bool first = true;
        for (const ReportColumn& column : reportColumns()) {
            // Column names go between the quotes unescaped, so they must hold no quote, backslash
            // or control character.
            out.append(first ? "\"" : ", \"").append(column.name).append("\": ");
            out += jsonValue(column.valueIn(rows[r]));
            first = false;
        }
        out += "}";
    }
    return out + "\n]}\n";
}

}  // namespace

std::vector<std::string> reportCells(const RunRow& row) {
    std::vector<std::string> cells;
    cells.reserve(reportColumns().size());
    for (const ReportColumn& column : reportColumns())
        cells.push_back(plainCell(column.valueIn(row)));
    return cells;
}

std::string formatReport(OutputFormat format, const ReferenceSummary& reference,
                         const std::vector<RunRow>& rows) {
    switch (format) {
        case OutputFormat::tsv:
            return tsv(rows);
        case OutputFormat::json:
            return json(reference, rows);
        case OutputFormat::text:
            return text(rows);
    }
    // Reached only by a value outside the enumeration. Without a default case, compilers can warn
    // when a new format is not handled above.
    return {};
}

std::string jsonString(std::string_view text) {
    std::string quoted = "\"";
    const auto escape = [&](unsigned char byte) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
        quoted += escaped;
    };
    // Moves by whole characters. A length of 0 marks a byte that starts no well-formed one: it is
    // escaped alone, and reading goes on at the next byte.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceLength(text, at);
        const auto c = static_cast<unsigned char>(text[at]);
        if (length == 0) {
            escape(c);
            ++at;
            continue;
        }
        // Testing the first byte is enough, since the bytes of a multi-byte UTF-8 character are
        // all 0x80 or above.
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20) {
            escape(c);
        } else {
            quoted.append(text, at, length);
        }
        at += length;
    }
    return quoted + "\"";
}

// A float widens to double unchanged, so 0.1f is written with its own digits, as
// 0.10000000149011612.
std::string jsonValue(const ColumnValue& value) {
    return std::visit(Overloaded{[](std::string_view name) { return jsonString(name); },
                                 [](std::uint64_t count) { return std::to_string(count); },
                                 [](float score) { return jsonNumber(static_cast<double>(score)); },
                                 [](double metric) { return jsonNumber(metric); }},
                      value);
}

bool isEarlierReport(std::string_view start) {
    const std::string_view line = start.substr(0, start.find('\n'));
    if (line.starts_with("{\"reference\": ")) return true;
    // The header line of tsv or text: the names of columns apart by tabs or spaces, run first.
    if (!line.starts_with("run")) return false;
    for (std::size_t at = 0; at < line.size();) {
        // After the last word the search gives npos, which is clamped to the line's length so that
        // the loop ends.
        const std::size_t end = std::min(line.find_first_of("\t ", at), line.size());
        const std::string_view word = line.substr(at, end - at);
        const auto named = [&](const ReportColumn& column) { return column.name == word; };
        if (std::ranges::none_of(reportColumns(), named)) return false;
        // A run of blanks counts as one gap, so the padding of the text format passes as a single
        // tab does.
        at = std::min(line.find_first_not_of("\t ", end), line.size());
    }
    return true;
}

}  // namespace clusterscore::report
