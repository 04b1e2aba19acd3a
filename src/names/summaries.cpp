/*
 * Words what is told about a parsed input: a one-line summary measured against the reference,
 * notes on how the input was read, and warnings about its contents. The functions share no state
 * and print nothing; each builds its text from the counts and notes passed in and returns it to
 * the caller. The summary also acts as a check, since an input that cannot be compared ends in an
 * InputError instead of a line. Names taken from the inputs go through quoteBytes before they
 * enter a message.
 */
#include "names/summaries.hpp"

#include <initializer_list>
#include <string_view>

#include "io/escape.hpp"
#include "io/file_error.hpp"

namespace clusterscore {

// Adds a bare "s" for every count but 1, so 0 gives "0 reads"; `noun` must be one whose plural is
// formed that way.
std::string plural(std::uint64_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

namespace {

// The options that would drop a suffix that ends one of `names`, for the hint of an input that
// shares no read with the reference: empty when none ends so.
std::string suffixHint(std::initializer_list<std::string_view> names) {
    bool size = false;
    bool mate = false;
    for (const std::string_view name : names) {
        // The size suffix comes off first, because it may hide a mate suffix before it:
        // "r/1;size=5" becomes "r/1", then "r", and both options are hinted at.
        const std::string_view sized = withoutSuffixes(name, {.size = true});
        size = size || sized != name;
        mate = mate || withoutSuffixes(sized, {.mate = true}) != sized;
    }
    // Each hint starts with its own space, so the caller can append the result straight after its
    // question mark, even when it is empty.
    std::string hint;
    if (size) hint += " --drop-size drops a trailing \";size=N\"";
    if (mate)
        hint += std::string(size ? "," : "") + " --drop-mate drops a trailing \"/1\" or \"/2\"";
    return hint;
}

}  // namespace

// "clu.tsv: 9 reads in 3 clusters; 1 not in the reference (first: "x"); lacks 2 of its 10
// reads (first: "y")", or an error when the input holds no reads or shares none with the
// reference.
std::string summaryOf(const std::string& path, const InputCounts& counts,
                      const Reference& reference) {
    std::string line =
        path + ": " + plural(counts.reads, "read") + " in " + plural(counts.clusters, "cluster");
    // An empty reference name marks this input as the reference itself. It returns before the
    // checks below, so a reference without reads is not refused here.
    if (reference.name.empty()) return line + " (the reference)";
    if (counts.reads == 0) {
        throw InputError(path, "holds no reads; did the tool that wrote it finish?");
    }
    // With an empty reference nothing could be shared, so that case is let through and reported as
    // lacking 0 of its 0 reads.
    if (reference.reads > 0 && counts.referenceReadsSeen == 0) {
        throw InputError(path, "no read in common with the reference, " + reference.name +
                                   ": here " + quoteBytes(counts.firstRead) + ", there " +
                                   quoteBytes(reference.first) +
                                   "; do both name reads the same way?" +
                                   suffixHint({counts.firstRead, reference.first}));
    }
    line += "; " + std::to_string(counts.outsideReference) + " not in the reference";
    if (counts.outsideReference > 0 && !counts.firstOutside.empty())
        line += " (first: " + quoteBytes(counts.firstOutside) + ")";
    // Unsigned, so the reads seen must be distinct reads of the reference: a count above
    // `reference.reads` would wrap to a huge number.
    const std::uint64_t lacks = reference.reads - counts.referenceReadsSeen;
    line += "; lacks " + std::to_string(lacks) + " of its " + plural(reference.reads, "read");
    if (lacks > 0 && !counts.firstLacking.empty()) {
        line += " (first: " + quoteBytes(counts.firstLacking);
        // A header taken for a read would be a name that the other inputs lack, hence the hint
        // when the first lacking read is also the reference's first.
        if (reference.firstMayBeHeader && counts.firstLacking == reference.first)
            line += ", the reference's first line: if it is a header, --header skips it";
        line += ")";
    }
    return line;
}

std::string swappedOrderWarning(const std::string& name, const std::string& reference) {
    return name + ": a truth table given after " + reference +
           ", a tool's output: the first input is the reference that the others are measured "
           "against; give the truth first";
}

std::vector<std::string> notesAbout(const std::string& path, InputFormat format,
                                    const InputNotes& notes) {
    std::vector<std::string> lines;
    if (notes.headerLine > 0) {
        lines.push_back(path + ":" + std::to_string(notes.headerLine) + ": skipped as a header: " +
                        quoteBytes(notes.header) + " (--no-header reads it as data)");
    }
    // Up to two columns, nothing was left unread and no note is due.
    if (notes.columns > 2) {
        lines.push_back(path + ": a table of " + std::to_string(notes.columns) +
                        " columns, read as its first two (" +
                        std::string(formatEntry(format).columns) +
                        "); --columns READ,LABEL picks others");
    }
    return lines;
}

std::vector<std::string> warningsAbout(const std::string& path, InputFormat format,
                                       const InputNotes& notes, const Clustering& clustering) {
    std::vector<std::string> warnings;
    const FormatEntry& entry = formatEntry(format);
    // A `namesCutAt` of 0 stands for a format that does not cut names.
    if (entry.namesCutAt > 0 && cdhitNamesLookTruncated(notes)) {
        warnings.push_back(path + ": " + std::to_string(notes.namesAtCdhitCut) + " of " +
                           std::to_string(notes.names) + " read names are exactly " +
                           std::to_string(entry.namesCutAt) +
                           " characters long and none is longer: " + std::string(entry.cutWarning) +
                           ", or check them against read_ids.tsv");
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
