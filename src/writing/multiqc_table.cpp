#include "writing/multiqc_table.hpp"

#include <algorithm>
#include <variant>

#include "comparing/report_columns.hpp"
#include "writing/report_table.hpp"

namespace clusterscore::report {

namespace {

constexpr std::string_view kSectionId = "clusterscore_report";
// How each form starts: what tells an earlier output of --multiqc.
constexpr std::string_view kTsvStart = "# id: \"clusterscore_report\"\n";
constexpr std::string_view kJsonStart = "{\n  \"id\": \"clusterscore_report\"";

// One setting of the configuration: a scalar, already written as JSON (which YAML's
// double-quoted strings and numbers read alike), or settings nested under its key.
struct Setting {
    std::string key;
    std::string scalar;
    std::vector<Setting> nested;
};

Setting text(std::string key, std::string_view value) {
    return {std::move(key), jsonString(value), {}};
}
Setting number(std::string key, int value) {
    return {std::move(key), std::to_string(value), {}};
}

// Text that MultiQC puts into its page as HTML.
std::string htmlText(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// How MultiQC shows a column: counts as whole numbers, shaded from 0; scores and metrics
// with three decimals, red to green over 0 to 1.
Setting columnHeader(const ReportColumn& column) {
    Setting header{std::string(column.name), {}, {}};
    header.nested = {text("title", column.name), text("description", column.description)};
    if (std::holds_alternative<std::uint64_t RunRow::*>(column.field)) {
        header.nested.push_back(number("min", 0));
        header.nested.push_back(text("format", "{:,.0f}"));
        header.nested.push_back(text("scale", "Blues"));
    } else {
        header.nested.push_back(number("min", 0));
        header.nested.push_back(number("max", 1));
        header.nested.push_back(text("format", "{:,.3f}"));
        header.nested.push_back(text("scale", "RdYlGn"));
    }
    return header;
}

std::vector<Setting> configuration(const ReferenceSummary& reference) {
    const std::string description =
        "Each run scored against the reference " + htmlText(reference.name) + " (" +
        std::to_string(reference.reads) + " reads in " + std::to_string(reference.clusters) +
        " clusters) by clusterscore-report: the sensitivity, precision and F-measure of "
        "clusterscore, and the metrics that papers report beside them.";
    Setting headers{"headers", {}, {}};
    for (const ReportColumn& column : reportColumns()) {
        if (!std::holds_alternative<std::string RunRow::*>(column.field))
            headers.nested.push_back(columnHeader(column));
    }
    return {
        text("id", kSectionId),
        text("section_name", "Clustering scores"),
        text("description", description),
        text("plot_type", "table"),
        {"pconfig",
         {},
         {text("id", "clusterscore_report_table"), text("namespace", "clusterscore"),
          text("col1_header", reportColumns().front().name)}},
        std::move(headers),
    };
}

// The settings as YAML in '#' lines, MultiQC's header of a tsv.
void appendYaml(const std::vector<Setting>& settings, const std::string& indent, std::string& out) {
    for (const Setting& setting : settings) {
        out += "# " + indent + setting.key + ":";
        if (setting.nested.empty()) {
            out += " " + setting.scalar + "\n";
        } else {
            out += "\n";
            appendYaml(setting.nested, indent + "  ", out);
        }
    }
}

// The settings as one JSON object: a setting of scalars on one line, one of settings over
// lines, indented by its depth.
void appendJson(const std::vector<Setting>& settings, const std::string& indent, std::string& out) {
    const bool flat =
        std::ranges::all_of(settings, [](const Setting& s) { return s.nested.empty(); });
    out += "{";
    for (std::size_t s = 0; s < settings.size(); ++s) {
        const Setting& setting = settings[s];
        if (s > 0) out += flat ? ", " : ",";
        if (!flat) out += "\n" + indent + "  ";
        out += jsonString(setting.key) + ": ";
        if (setting.nested.empty()) {
            out += setting.scalar;
        } else {
            appendJson(setting.nested, indent + "  ", out);
        }
    }
    out += flat ? "}" : "\n" + indent + "}";
}

// The rows as JSON's "data": each run's cells by column, under its name.
Setting data(const std::vector<RunRow>& rows) {
    Setting data{"data", {}, {}};
    for (const RunRow& row : rows) {
        Setting cells{row.run, {}, {}};
        for (const ReportColumn& column : reportColumns()) {
            if (!std::holds_alternative<std::string RunRow::*>(column.field))
                cells.nested.push_back(
                    {std::string(column.name), jsonValue(column.valueIn(row)), {}});
        }
        data.nested.push_back(std::move(cells));
    }
    return data;
}

}  // namespace

std::optional<MultiqcForm> multiqcFormOf(std::string_view path) {
    if (path.ends_with("_mqc.tsv")) return MultiqcForm::tsv;
    if (path.ends_with("_mqc.json")) return MultiqcForm::json;
    return std::nullopt;
}

std::string multiqcTable(MultiqcForm form, const ReferenceSummary& reference,
                         const std::vector<RunRow>& rows) {
    std::vector<Setting> settings = configuration(reference);
    std::string out;
    if (form == MultiqcForm::tsv) {
        appendYaml(settings, "", out);
        return out + formatReport(OutputFormat::tsv, reference, rows);
    }
    settings.push_back(data(rows));
    appendJson(settings, "", out);
    return out + "\n";
}

bool isEarlierMultiqcTable(std::string_view start) {
    return start.starts_with(kTsvStart) || start.starts_with(kJsonStart);
}

}  // namespace clusterscore::report
