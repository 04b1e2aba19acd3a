// The lines that clusterscore-convert writes to standard error about each input.
//
// `summaryOf` gives an input's summary line, "NAME: R reads in C clusters; N not in the
// reference (first: "x"); lacks M of its K reads", or "(the reference)" for the first input
// when nothing else is; it throws `InputError` when the input shares no read with a reference
// that holds reads. `warningsAbout` gives the warnings an input calls for: CD-HIT names that
// look cut short, and reads repeated in --uc input.
#pragma once

#include <cstdint>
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
};

std::string plural(std::uint64_t count, const std::string& noun);

std::string summaryOf(const std::string& name, const InputCounts& counts,
                      const Reference& reference);

std::vector<std::string> warningsAbout(const std::string& name, InputFormat format,
                                       const InputNotes& notes, const Clustering& clustering);

}  // namespace clusterscore
