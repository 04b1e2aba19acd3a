// The lines that clusterscore-convert and clusterscore-report write to standard error about
// each input.
//
// `summaryOf` gives an input's summary line, "NAME: R reads in C clusters; N not in the
// reference (first: "x"); lacks M of its K reads (first: "y")", or "(the reference)" for the
// first input when nothing else is; the lacking read is named when the counts know it, with a
// hint when it is a truth table's first line, which may be a header of words that the header
// detection does not know. It throws `InputError` when the input holds no reads (an output that
// its tool did not finish) or shares none with the reference; where a name it quotes ends in a
// suffix that --drop-size or --drop-mate drops, the error names the option. `notesAbout` gives the
// notes on how an input was read: the line skipped as a header, and a truth table of more than two
// columns read as two; `warningsAbout` gives the
// warnings an input calls for: names that look cut short by their tool (CD-HIT's), and reads
// repeated in --uc input. `swappedOrderWarning` gives the warning for a truth table given after a
// tool's output, which the order makes the reference.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "names/cluster_formats.hpp"
#include "names/clustering.hpp"

namespace clusterscore {

// What the numbering is checked against: the reads file, an earlier call's read_ids.tsv, or
// the first input.
struct Reference {
    std::string name;   // as messages show it; empty until known
    std::string first;  // its first read's name
    std::uint64_t reads = 0;
    // `first` is a truth table's first line, read as data, alone in its cluster: maybe a header
    bool firstMayBeHeader = false;
};

std::string plural(std::uint64_t count, const std::string& noun);

std::string summaryOf(const std::string& name, const InputCounts& counts,
                      const Reference& reference);

// For a truth table `name` given as a run while the reference is the tool output `reference`.
std::string swappedOrderWarning(const std::string& name, const std::string& reference);

std::vector<std::string> notesAbout(const std::string& name, InputFormat format,
                                    const InputNotes& notes);

std::vector<std::string> warningsAbout(const std::string& name, InputFormat format,
                                       const InputNotes& notes, const Clustering& clustering);

}  // namespace clusterscore
