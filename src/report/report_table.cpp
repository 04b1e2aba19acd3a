/*
 * Turns the rows of compared runs into one string, as tab-separated text, aligned text or JSON.
 * One function lays a row out as cells in column order, and the formats differ in the formatters
 * they hand it and in how they join the cells. Tsv, aligned text and the cells given to other
 * callers share one set of formatters, so they show the same strings, while JSON passes its own.
 * Column names and cells are matched by position alone.
 */
#include "report/report_table.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "report/cluster_names.hpp"
#include "util/score_text.hpp"

namespace clusterscore::report {

namespace {

// The order must be that of the cells built in `values`. A new column needs its name here and its
// cell there at the same position, or later values land under the wrong names.
constexpr const char* kColumns[] = {
    "run",       "reads",     "clusters", "lacks",       "extra",        "sensitivity",
    "precision", "f_measure", "ari",      "homogeneity", "completeness", "v_measure",
    "nmi",       "ami",       "fmi",      "split",       "merged",
};
// JSON and aligned text index a row's cells up to this count, so `values` must return at least as
// many.
constexpr std::size_t kColumnCount = std::size(kColumns);

std::string printed(const char* format, double value) {
    // The longest "%.17g" output of a double, such as -1.7976931348623157e+308, has 24 characters,
    // so it fits with its terminator.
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
    return std::isnan(value) ? "null" : printed("%.17g", value);
}

std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 names, are not negative and taken
    // for control characters below; they pass through unchanged.
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

// The row's values in column order, written by `number` for the metrics and `score` for the
// three scores.
std::vector<std::string> values(const RunRow& row, const std::function<std::string(float)>& score,
                                const std::function<std::string(double)>& number,
                                const std::function<std::string(const std::string&)>& name) {
    const metrics::Scores& m = row.metrics;
    return {name(row.run),
            std::to_string(row.reads),
            std::to_string(row.clusters),
            std::to_string(row.lacks),
            std::to_string(row.extra),
            score(row.sensitivity),
            score(row.precision),
            score(row.fMeasure),
            number(m.ari),
            number(m.homogeneity),
            number(m.completeness),
            number(m.vMeasure),
            number(m.nmi),
            number(m.ami),
            number(m.fmi),
            std::to_string(row.split),
            std::to_string(row.merged)};
}

std::vector<std::string> plainValues(const RunRow& row) {
    return values(row, scoreText, metricText, tableCell);
}

// Without rows the result is the header line alone.
std::string tsv(const std::vector<RunRow>& rows) {
    std::string out;
    for (std::size_t c = 0; c < kColumnCount; ++c)
        out += std::string(c > 0 ? "\t" : "") + kColumns[c];
    out += '\n';
    for (const RunRow& row : rows) {
        const std::vector<std::string> fields = plainValues(row);
        for (std::size_t c = 0; c < fields.size(); ++c)
            out += (c > 0 ? "\t" : "") + fields[c];
        out += '\n';
    }
    return out;
}

std::string text(const std::vector<RunRow>& rows) {
    // The header is the table's first line, so that column names count towards the widths too.
    std::vector<std::vector<std::string>> table{
        std::vector<std::string>(std::begin(kColumns), std::end(kColumns))};
    for (const RunRow& row : rows)
        table.push_back(plainValues(row));
    // Widths are in bytes and cover every line before any is written, so the subtraction that
    // sizes the padding cannot go below zero.
    std::vector<std::size_t> width(kColumnCount, 0);
    for (const auto& line : table) {
        for (std::size_t c = 0; c < kColumnCount; ++c)
            width[c] = std::max(width[c], line[c].size());
    }
    std::string out;
    for (const auto& line : table) {
        std::string printedLine;
        for (std::size_t c = 0; c < kColumnCount; ++c) {
            // The run's name to the left, the numbers to the right.
            const std::string pad(width[c] - line[c].size(), ' ');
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
    // Widening a float to double is exact, so the digits show the stored value: 0.1f is written as
    // 0.10000000149011612.
    const auto score = [](float value) { return jsonNumber(static_cast<double>(value)); };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::vector<std::string> fields = values(rows[r], score, jsonNumber, jsonString);
        // The separator goes before each row but the first, which leaves no trailing comma;
        // without rows the array is still closed and valid.
        out += r > 0 ? ",\n  {" : "\n  {";
        // Column names go in unescaped, so they must hold no quote, backslash or control
        // character. The cells arrive already as JSON, names quoted and numbers bare.
        for (std::size_t c = 0; c < kColumnCount; ++c)
            out += std::string(c > 0 ? ", " : "") + "\"" + kColumns[c] + "\": " + fields[c];
        out += "}";
    }
    return out + "\n]}\n";
}

}  // namespace

const std::vector<std::string>& reportColumns() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const std::vector<std::string> columns(std::begin(kColumns), std::end(kColumns));
    return columns;
}

std::vector<std::string> reportCells(const RunRow& row) {
    return plainValues(row);
}

std::string formatReport(OutputFormat format, const ReferenceSummary& reference,
                         const std::vector<RunRow>& rows) {
    // Only JSON carries the reference's summary; the other two formats leave it out.
    switch (format) {
        case OutputFormat::tsv:
            return tsv(rows);
        case OutputFormat::json:
            return json(reference, rows);
        case OutputFormat::text:
            return text(rows);
    }
    // Reached only by a value that is none of the cases above, which gives an empty string.
    return {};
}

}  // namespace clusterscore::report
