#include "writing/report_table.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "inputs/cluster_names.hpp"
#include "util/score_text.hpp"
#include "util/utf8_text.hpp"

namespace clusterscore::report {

namespace {

// The columns, in order, each with the line that the page's glossary gives it.
constexpr ReportColumn kColumns[] = {
    {"run", "the run's NAME, or its file as given"},
    {"reads", "the memberships that the run lists, repeats included"},
    {"clusters", "the run's clusters"},
    {"lacks", "reference reads that the run does not list"},
    {"extra", "run reads that the reference does not list"},
    {"sensitivity",
     "per reference cluster the most reads it shares with one run cluster, summed, over the "
     "run's reads plus the reference reads it lacks"},
    {"precision",
     "per run cluster the most reads it shares with one reference cluster, summed, over the "
     "run's reads"},
    {"f_measure", "the harmonic mean of sensitivity and precision"},
    {"ari",
     "adjusted Rand index: how alike the two put pairs of reads together or apart, 1 when "
     "they agree, about 0 by chance"},
    {"homogeneity", "1 when each run cluster holds reads of one reference cluster only"},
    {"completeness", "1 when each reference cluster's reads are all in one run cluster"},
    {"v_measure", "the harmonic mean of homogeneity and completeness"},
    {"nmi", "normalized mutual information, over the arithmetic mean of the two entropies"},
    {"ami", "adjusted mutual information: NMI corrected for chance, about 0 by chance"},
    {"fmi", "Fowlkes-Mallows index: the geometric mean of the pair precision and pair recall"},
    {"split",
     "reference clusters whose reads reach two or more run clusters, a lacking read counting "
     "as one"},
    {"merged", "run clusters that hold reads of two or more reference clusters"},
};
constexpr std::size_t kColumnCount = std::size(kColumns);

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
    return std::isnan(value) ? "null" : printed("%.17g", value);
}

// A JSON string. Well-formed UTF-8 is written as it is, control characters, the quote and the
// backslash escaped; a byte that is not UTF-8 is written as the code point of its number,
// "\u00ff" for 0xff, as Latin-1 would read it, so that the text always parses.
std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    const auto escape = [&](unsigned char byte) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
        quoted += escaped;
    };
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceLength(text, at);
        const auto c = static_cast<unsigned char>(text[at]);
        if (length == 0) {
            escape(c);
            ++at;
            continue;
        }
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

std::string tsv(const std::vector<RunRow>& rows) {
    std::string out;
    for (std::size_t c = 0; c < kColumnCount; ++c)
        out += std::string(c > 0 ? "\t" : "") + kColumns[c].name;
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
    std::vector<std::vector<std::string>> table{reportColumnNames()};
    for (const RunRow& row : rows)
        table.push_back(plainValues(row));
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
    const auto score = [](float value) { return jsonNumber(static_cast<double>(value)); };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::vector<std::string> fields = values(rows[r], score, jsonNumber, jsonString);
        out += r > 0 ? ",\n  {" : "\n  {";
        for (std::size_t c = 0; c < kColumnCount; ++c)
            out += std::string(c > 0 ? ", " : "") + "\"" + kColumns[c].name + "\": " + fields[c];
        out += "}";
    }
    return out + "\n]}\n";
}

}  // namespace

std::span<const ReportColumn> reportColumns() {
    return kColumns;
}

std::vector<std::string> reportColumnNames() {
    std::vector<std::string> names;
    for (const ReportColumn& column : kColumns)
        names.emplace_back(column.name);
    return names;
}

std::vector<std::string> reportCells(const RunRow& row) {
    return plainValues(row);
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
    return {};
}

}  // namespace clusterscore::report
