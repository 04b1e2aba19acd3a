// The input formats, in one table: how an input names each, how the help and the messages
// describe it, and what it is.
//
// `kFormatTable` holds an entry for each format, and every part of both programs that lists the
// formats or asks what one is reads it: the help's list of formats (`formatsHelp`), the names an
// input may give before its ':' (`formatEntryNamed`, `formatNamed`), the words that suggest one
// (names/format_words.hpp), the hints that messages add, and the traits (a truth table, a tool's
// output, a table read in ranges side by side, a read listed once...) that the readers and the
// messages test. Its first entry is the report's cluster files, the scorer's own input, which
// have no InputFormat (an empty std::optional stands for them) and which the converter does not
// read (`formatEntries(false)` leaves it out); the others follow in the order of InputFormat.
// Constant data, no errors; `formatsHelp` allocates the text it returns.
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace clusterscore {

enum class InputFormat { cdhit, uc, mmseqs, truth, truthReversed };

// CD-HIT keeps this many characters of each description unless run with -d 0.
constexpr std::size_t kCdhitNameCut = 19;

struct FormatEntry {
    std::optional<InputFormat> format;  // none: the report's cluster files
    std::string_view name;              // as an input writes it before ':': "truth-rev"
    std::string_view help;              // its lines in the help's list of formats, '\n' between
    std::string_view what;              // what it reads, for a message that suggests it
    std::string_view toolWords;  // tools and file types whose output it reads, lower case, ' '
                                 // between: a format word that is one of them means this format
    std::string_view columns;    // a table's two columns as messages show them; empty for others
    std::size_t readColumn;      // a table's column of reads, from 1; 0 for others

    bool truthTable;  // a truth table: --columns and --header apply, a first line may be a header
                      // of any words, more columns than two are read as the first two
    bool toolOutput;  // a clustering tool's output, which should not be the reference of a
                      // truth table
    bool splitsInRanges;      // a line a membership and nothing carried from line to line, so
                              // that a large file is read in ranges side by side
    bool listsEachReadOnce;   // a read listed twice is an error; --uc's search modes may place a
                              // read in several clusters, and cluster files may repeat one
    bool clusterNamedByRead;  // the cluster column names a read (its representative), so that
                              // a header may name it alone

    std::size_t namesCutAt;       // the length that its tool cuts names at by default; 0: none
    std::string_view cutHint;     // added to a message about a name of that length
    std::string_view cutWarning;  // what a warning of names that look cut short advises
    std::string_view repeatHint;  // added to the message of a read listed twice
};

// Added to a message about a CD-HIT name of kCdhitNameCut characters, or a read listed twice.
inline constexpr std::string_view kCdhitCutHint =
    "; CD-HIT cuts names at 19 characters unless run with -d 0: rerun it with -d 0";

// clang-format off
inline constexpr FormatEntry kFormatTable[] = {
    {.format = std::nullopt,
     .name = "clusters",
     .help = "a cluster file, as clusterscore reads it (the default): one cluster a line,\n"
             "read identifiers as decimal integers; a read is named by its identifier",
     .what = "cluster files, as clusterscore reads them",
     .toolWords = "",
     .columns = "",
     .readColumn = 0,
     .truthTable = false,
     .toolOutput = false,
     .splitsInRanges = false,
     .listsEachReadOnce = false,
     .clusterNamedByRead = false,
     .namesCutAt = 0,
     .cutHint = "",
     .cutWarning = "",
     .repeatHint = ""},
    {.format = InputFormat::cdhit,
     .name = "cdhit",
     .help = "CD-HIT .clstr (run CD-HIT with -d 0 so that it keeps whole read names)",
     .what = "CD-HIT .clstr output",
     .toolWords = "cd-hit cd-hit-est cdhit-est cd_hit clstr",
     .columns = "",
     .readColumn = 0,
     .truthTable = false,
     .toolOutput = true,
     .splitsInRanges = false,
     .listsEachReadOnce = true,
     .clusterNamedByRead = false,
     .namesCutAt = kCdhitNameCut,
     .cutHint = kCdhitCutHint,
     .cutWarning = "CD-HIT may have cut them short; rerun CD-HIT with -d 0 to keep whole names",
     .repeatHint = kCdhitCutHint},
    {.format = InputFormat::uc,
     .name = "uc",
     .help = "VSEARCH --uc; every unclustered read (N record) becomes a cluster of its own",
     .what = "VSEARCH --uc output",
     .toolWords = "vsearch usearch uclust",
     .columns = "",
     .readColumn = 0,
     .truthTable = false,
     .toolOutput = true,
     .splitsInRanges = false,
     .listsEachReadOnce = false,
     .clusterNamedByRead = false,
     .namesCutAt = 0,
     .cutHint = "",
     .cutWarning = "",
     .repeatHint = ""},
    {.format = InputFormat::mmseqs,
     .name = "mmseqs",
     .help = "MMseqs2 cluster TSV: REPRESENTATIVE<TAB>MEMBER",
     .what = "MMseqs2 cluster TSV",
     .toolWords = "mmseqs2 linclust easy-cluster easy-linclust",
     .columns = "REPRESENTATIVE<TAB>MEMBER",
     .readColumn = 2,
     .truthTable = false,
     .toolOutput = true,
     .splitsInRanges = true,
     .listsEachReadOnce = true,
     .clusterNamedByRead = true,
     .namesCutAt = 0,
     .cutHint = "",
     .cutWarning = "",
     .repeatHint = ""},
    {.format = InputFormat::truth,
     .name = "truth",
     .help = "a truth table: READ<TAB>CLUSTER_LABEL",
     .what = "a truth table, READ<TAB>CLUSTER_LABEL",
     .toolWords = "",
     .columns = "READ<TAB>LABEL",
     .readColumn = 1,
     .truthTable = true,
     .toolOutput = false,
     .splitsInRanges = true,
     .listsEachReadOnce = true,
     .clusterNamedByRead = false,
     .namesCutAt = 0,
     .cutHint = "",
     .cutWarning = "",
     // A truth table whose first column repeats is most likely LABEL<TAB>READ.
     .repeatHint = "; a truth table is READ<TAB>LABEL: if its first column holds the labels, "
                   "read it as truth-rev:FILE"},
    {.format = InputFormat::truthReversed,
     .name = "truth-rev",
     .help = "the same with the columns swapped: CLUSTER_LABEL<TAB>READ",
     .what = "a truth table, CLUSTER_LABEL<TAB>READ",
     .toolWords = "",
     .columns = "LABEL<TAB>READ",
     .readColumn = 2,
     .truthTable = true,
     .toolOutput = false,
     .splitsInRanges = true,
     .listsEachReadOnce = true,
     .clusterNamedByRead = false,
     .namesCutAt = 0,
     .cutHint = "",
     .cutWarning = "",
     .repeatHint = ""},
};
// clang-format on

constexpr bool inFormatOrder() {
    if (kFormatTable[0].format) return false;
    for (std::size_t i = 1; i < std::size(kFormatTable); ++i) {
        if (kFormatTable[i].format != static_cast<InputFormat>(i - 1)) return false;
    }
    return true;
}
static_assert(inFormatOrder(), "the cluster files first, then the formats in InputFormat's order");

// The entry of `format`; none is the cluster files'.
constexpr const FormatEntry& formatEntry(std::optional<InputFormat> format) {
    return kFormatTable[format ? static_cast<std::size_t>(*format) + 1 : 0];
}

// The formats a program reads: with the report's cluster files first, or without them.
constexpr std::span<const FormatEntry> formatEntries(bool clusterFiles) {
    return std::span(kFormatTable).subspan(clusterFiles ? 0 : 1);
}

// The entry that an input names by `name`, among `formatEntries(clusterFiles)`; null for none.
const FormatEntry* formatEntryNamed(std::string_view name, bool clusterFiles);

// The format named `name`, as the converter reads it: never the cluster files.
std::optional<InputFormat> formatNamed(std::string_view name);

// The help's list of formats, "  NAME:FILE       HELP" a line, its further lines aligned.
std::string formatsHelp(bool clusterFiles);

}  // namespace clusterscore
