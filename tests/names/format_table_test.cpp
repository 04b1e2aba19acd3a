#include "names/format_table.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "names/table_options.hpp"

namespace clusterscore {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(FormatTable, EachNameIsReadBackAsItsFormat) {
    for (const FormatEntry& entry : formatEntries(false)) {
        SCOPED_TRACE(entry.name);
        ASSERT_TRUE(entry.format);
        EXPECT_EQ(formatNamed(entry.name), entry.format);
        EXPECT_EQ(formatEntry(entry.format).name, entry.name);
        EXPECT_EQ(formatEntryNamed(entry.name, true), &entry);
    }
    // Cluster files are the report's alone, and the format of none.
    EXPECT_EQ(formatEntry(std::nullopt).name, "clusters");
    EXPECT_EQ(formatEntryNamed("clusters", true), &formatEntry(std::nullopt));
    EXPECT_EQ(formatEntryNamed("clusters", false), nullptr);
    EXPECT_FALSE(formatNamed("clusters"));
    EXPECT_FALSE(formatNamed("CDHIT"));
    EXPECT_FALSE(formatNamed("truth-"));
    EXPECT_FALSE(formatNamed(""));
}

// The help's list: "  NAME:FILE" in a column of its own, the text after it aligned, and every
// line within the width of the rest of the help.
TEST(FormatTable, TheHelpListsEveryFormatInItsColumn) {
    const std::vector<std::string> lines = linesOf(formatsHelp(true));
    std::size_t line = 0;
    for (const FormatEntry& entry : formatEntries(true)) {
        SCOPED_TRACE(entry.name);
        ASSERT_LT(line, lines.size());
        const std::string typed = "  " + std::string(entry.name) + ":FILE";
        EXPECT_EQ(lines[line].substr(0, typed.size()), typed);
        EXPECT_EQ(lines[line].find_first_not_of(' ', typed.size()), 18u) << lines[line];
        for (const std::vector<std::string> help = linesOf(std::string(entry.help) + "\n");
             const std::string& text : help) {
            ASSERT_LT(line, lines.size());
            EXPECT_EQ(lines[line].substr(18), text);
            if (&text != &help.front()) {
                EXPECT_EQ(lines[line].substr(0, 18), std::string(18, ' '));
            }
            EXPECT_LE(lines[line].size(), 95u) << lines[line];
            ++line;
        }
    }
    EXPECT_EQ(line, lines.size());
    EXPECT_EQ(formatsHelp(false).find("clusters:FILE"), std::string::npos);
    EXPECT_TRUE(formatsHelp(true).ends_with(formatsHelp(false)));
    EXPECT_NE(formatsHelp(false).find("\n  truth-rev:FILE  the same with the columns swapped"),
              std::string::npos);
}

// The help of the table options names the truth tables that they apply to.
TEST(FormatTable, TheTableOptionsHelpNamesEveryTruthTable) {
    std::string truthTables;
    for (const FormatEntry& entry : formatEntries(false)) {
        if (entry.truthTable)
            truthTables += (truthTables.empty() ? "" : ", ") + std::string(entry.name);
    }
    EXPECT_EQ(truthTables, "truth, truth-rev");
    const std::string help = kTableOptionsHelp;
    EXPECT_NE(help.find("read truth tables (" + truthTables + ")"), std::string::npos);
    EXPECT_NE(help.find("every truth table (" + truthTables + ")"), std::string::npos);
}

// What the readers count on: a table has a column of reads and one of clusters, and a cut
// name's hint names the length that its tool cuts at.
TEST(FormatTable, TraitsHoldTogether) {
    for (const FormatEntry& entry : formatEntries(true)) {
        SCOPED_TRACE(entry.name);
        EXPECT_FALSE(entry.truthTable && entry.toolOutput);
        EXPECT_EQ(!entry.format, !entry.truthTable && !entry.toolOutput);
        if (entry.truthTable || entry.splitsInRanges) {
            EXPECT_TRUE(entry.readColumn == 1 || entry.readColumn == 2);
            EXPECT_FALSE(entry.columns.empty());
        }
        if (entry.namesCutAt > 0) {
            const std::string cut = " at " + std::to_string(entry.namesCutAt) + " characters";
            EXPECT_NE(entry.cutHint.find(cut), std::string_view::npos) << entry.cutHint;
            EXPECT_FALSE(entry.cutWarning.empty());
        }
        EXPECT_FALSE(entry.help.empty());
        EXPECT_FALSE(entry.what.empty());
    }
}

// A hint that suggests reading a file as another format ("read it as truth-rev:FILE") names one.
TEST(FormatTable, HintsSuggestFormatsThatExist) {
    for (const FormatEntry& entry : formatEntries(true)) {
        for (const std::string_view hint : {entry.cutHint, entry.repeatHint}) {
            const std::size_t suffix = hint.find(":FILE");
            if (suffix == std::string_view::npos) continue;
            const std::size_t start = hint.rfind(' ', suffix) + 1;
            EXPECT_TRUE(formatNamed(hint.substr(start, suffix - start))) << hint;
        }
    }
}

}  // namespace
}  // namespace clusterscore
