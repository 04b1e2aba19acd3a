/*
 * Turns the counts and notes gathered about one input into the text shown for it. `summaryOf`
 * builds its line piece by piece and gives up with an `InputError` when input and reference both
 * hold reads but share none; `warningsAbout` returns finished lines, none when nothing calls for
 * one. Names taken from the input pass through `quoteBytes` before they are shown.
 */
#include "names/summaries.hpp"

#include "io/escape.hpp"
#include "io/file_error.hpp"

namespace clusterscore {

// Only appends an "s", so the noun must form its plural that way; 0 counts as plural ("0 reads").
std::string plural(std::uint64_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// "clu.tsv: 9 reads in 3 clusters; 1 not in the reference (first: "x"); lacks 2 of its 10
// reads", or an error when the input shares no read with the reference.
std::string summaryOf(const std::string& path, const InputCounts& counts,
                      const Reference& reference) {
    std::string line =
        path + ": " + plural(counts.reads, "read") + " in " + plural(counts.clusters, "cluster");
    // Must come before the checks below: with no reference name yet, there is nothing to compare
    // with.
    if (reference.name.empty()) return line + " (the reference)";
    // An empty input or an empty reference is no error: it trivially shares no read.
    if (counts.reads > 0 && reference.reads > 0 && counts.referenceReadsSeen == 0) {
        throw InputError(path, "no read in common with the reference, " + reference.name +
                                   ": here " + quoteBytes(counts.firstRead) + ", there " +
                                   quoteBytes(reference.first) +
                                   "; do both name reads the same way?");
    }
    line += "; " + std::to_string(counts.outsideReference) + " not in the reference";
    if (counts.outsideReference > 0 && !counts.firstOutside.empty())
        line += " (first: " + quoteBytes(counts.firstOutside) + ")";
    // Unsigned subtraction: `referenceReadsSeen` must not exceed `reference.reads`, or the result
    // wraps. With 10 reads and 8 seen it gives 2.
    line += "; lacks " + std::to_string(reference.reads - counts.referenceReadsSeen) + " of its " +
            plural(reference.reads, "read");
    return line;
}

std::vector<std::string> warningsAbout(const std::string& path, InputFormat format,
                                       const InputNotes& notes, const Clustering& clustering) {
    std::vector<std::string> warnings;
    if (format == InputFormat::cdhit && cdhitNamesLookTruncated(notes)) {
        warnings.push_back(
            path + ": " + std::to_string(notes.namesAtCdhitCut) + " of " +
            std::to_string(notes.names) + " read names are exactly " +
            std::to_string(kCdhitNameCut) +
            " characters long and none is longer: CD-HIT may have cut them short; rerun "
            "CD-HIT with -d 0 to keep whole names, or check them against read_ids.tsv");
    }
    // The verb agrees with the count: "1 membership repeats", "2 memberships repeat".
    if (clustering.repeatedReads > 0) {
        warnings.push_back(
            path + ": " + plural(clustering.repeatedReads, "membership") +
            (clustering.repeatedReads == 1 ? " repeats" : " repeat") +
            " a read already listed (first: " + quoteBytes(clustering.firstRepeated) +
            "); kept, the scorer counts each of them");
    }
    return warnings;
}

}  // namespace clusterscore
