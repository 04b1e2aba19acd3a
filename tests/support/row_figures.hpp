// Every figure of a report row, for tests that require two rows to be the same: each column of
// comparing/report_columns.hpp's list as "name=value", scores and metrics by their bits (so that
// a NaN equals a NaN and -0 differs from 0) beside their "%.17g", then the reads that both
// inputs list, the one figure of a RunRow that is no column. A column added to the list is
// compared wherever this is.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "comparing/report_columns.hpp"

namespace clusterscore::test_support {

inline std::string figureText(const report::ColumnValue& value) {
    struct Text {
        std::string operator()(std::string_view name) const { return std::string(name); }
        std::string operator()(std::uint64_t count) const { return std::to_string(count); }
        std::string operator()(float score) const {
            return bits(static_cast<double>(score), std::bit_cast<std::uint32_t>(score));
        }
        std::string operator()(double metric) const {
            return bits(metric, std::bit_cast<std::uint64_t>(metric));
        }
        static std::string bits(double value, std::uint64_t pattern) {
            char text[64];
            std::snprintf(text, sizeof text, "%.17g (0x%llx)", value,
                          static_cast<unsigned long long>(pattern));
            return text;
        }
    };
    return std::visit(Text{}, value);
}

inline std::vector<std::string> rowFigures(const report::RunRow& row) {
    std::vector<std::string> figures;
    for (const report::ReportColumn& column : report::reportColumns())
        figures.push_back(std::string(column.name) + "=" + figureText(column.valueIn(row)));
    figures.push_back("shared=" + std::to_string(row.shared));
    return figures;
}

}  // namespace clusterscore::test_support
