// The report's list of columns: each column reads a field of its own, its name can stand in a tsv
// header and as a JSON key as it is, its line can be wrapped by words, and the manual page shows
// every column with that line, in the list's order.
#include "comparing/report_columns.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace clusterscore::report {
namespace {

// Writes `n` into the column's field of `row`, in the field's type.
void setField(RunRow& row, const ReportColumn& column, std::uint64_t n) {
    struct Set {
        RunRow& row;
        std::uint64_t n;
        void operator()(std::string RunRow::*f) const { row.*f = "name " + std::to_string(n); }
        void operator()(std::uint64_t RunRow::*f) const { row.*f = n; }
        void operator()(float RunRow::*f) const { row.*f = static_cast<float>(n); }
        void operator()(double metrics::Scores::*f) const {
            row.metrics.*f = static_cast<double>(n);
        }
    };
    std::visit(Set{row, n}, column.field);
}

TEST(ReportColumns, EachColumnReadsAFieldOfItsOwn) {
    // Two columns on one field would show the last one's value in both.
    RunRow row;
    const auto columns = reportColumns();
    for (std::size_t c = 0; c < columns.size(); ++c)
        setField(row, columns[c], c + 1);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        SCOPED_TRACE(columns[c].name);
        std::visit(
            [&](auto value) {
                if constexpr (std::is_same_v<decltype(value), std::string_view>)
                    EXPECT_EQ(value, "name " + std::to_string(c + 1));
                else
                    EXPECT_EQ(value, static_cast<decltype(value)>(c + 1));
            },
            columns[c].valueIn(row));
    }
}

TEST(ReportColumns, TheRunsNameComesFirstAndIsTheOnlyText) {
    // The text table aligns the first column to the left, the others to the right.
    const auto columns = reportColumns();
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(columns[0].name, "run");
    RunRow row;
    row.run = "a run";
    EXPECT_EQ(std::get<std::string_view>(columns[0].valueIn(row)), "a run");
    for (std::size_t c = 1; c < columns.size(); ++c)
        EXPECT_FALSE(std::holds_alternative<std::string_view>(columns[c].valueIn(row)))
            << columns[c].name;
}

TEST(ReportColumns, NamesAreDistinctWordsAndLinesAreWordsBetweenSingleSpaces) {
    // The JSON writer puts a name between quotes as it is, and the help wraps a line at spaces.
    std::set<std::string_view> seen;
    for (const ReportColumn& column : reportColumns()) {
        SCOPED_TRACE(column.name);
        EXPECT_TRUE(seen.insert(column.name).second);
        EXPECT_FALSE(column.name.empty());
        for (const char c : column.name)
            EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '_') << c;
        EXPECT_FALSE(column.description.empty());
        EXPECT_EQ(column.description.find("  "), std::string_view::npos);
        EXPECT_NE(column.description.front(), ' ');
        EXPECT_NE(column.description.back(), ' ');
        for (const char c : column.description)
            EXPECT_TRUE(c >= ' ' && c <= '~') << static_cast<int>(c);
    }
}

// The manual page's COLUMNS section as (name, line) pairs: each ".TP", ".B NAME", then the text
// lines up to the next request, joined by spaces.
std::vector<std::pair<std::string, std::string>> manualColumns(const std::string& page) {
    std::istringstream lines(page);
    std::string line;
    while (std::getline(lines, line) && line != ".SH COLUMNS") {
    }
    std::vector<std::pair<std::string, std::string>> columns;
    bool entryStarts = false;  // after a .TP
    bool inEntry = false;      // after a column's .B NAME
    while (std::getline(lines, line) && !line.starts_with(".SH ")) {
        if (entryStarts && line.starts_with(".B ")) {
            columns.emplace_back(line.substr(3), "");
            inEntry = true;
        } else if (line.starts_with(".")) {
            inEntry = false;
        } else if (inEntry) {
            std::string& text = columns.back().second;
            text += (text.empty() ? "" : " ") + line;
        }
        entryStarts = line == ".TP";
    }
    return columns;
}

TEST(ReportColumns, TheManualPageShowsEveryColumnWithItsLine) {
    std::ifstream file(MANUAL_PAGE);
    ASSERT_TRUE(file) << MANUAL_PAGE;
    std::stringstream page;
    page << file.rdbuf();
    std::vector<std::pair<std::string, std::string>> expected;
    for (const ReportColumn& column : reportColumns())
        expected.emplace_back(std::string(column.name), std::string(column.description));
    EXPECT_EQ(manualColumns(page.str()), expected);
}

}  // namespace
}  // namespace clusterscore::report
