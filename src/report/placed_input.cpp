/*
 * Turns one input into placements, a cluster count and the counts for its summary. A cluster file
 * is parsed straight into placements, which either stand as they are or are rebuilt under numbers
 * from the shared name table; other formats go through a builder that numbers the reads, and their
 * clusters are then replayed into buckets. Numbers below `referenceReads` count as the
 * reference's, so the reference's reads must hold the lowest numbers in that table.
 */
#include "report/placed_input.hpp"

#include <utility>

#include "io/escape.hpp"
#include "io/file_error.hpp"
#include "io/open_input.hpp"
#include "names/input_pipeline.hpp"
#include "names/read_ahead.hpp"
#include "names/summaries.hpp"
#include "reader/read_buckets.hpp"

namespace clusterscore::report {

namespace {

// Reads a cluster file as clusterscore does, with its warning for bytes after digits.
void parseClusterFile(const Input& input, Progress& progress, const NoteSink& note,
                      PlacedInput& placed) {
    const ByteSource source = openInput(input.path);
    progress.start("reading " + input.name, source.knownSize);
    ParsingNotes notes;
    // The parser pulls its bytes through the progress counter; name and size pass through
    // unchanged.
    parsing(ByteSource{source.name, progress.counting(source.read), source.knownSize},
            placed.placements, placed.clusters, placed.memberships, &notes);
    // Cleared before `note` is called, so that a warning does not mix with the progress display.
    progress.clear();
    if (notes.tokensWithIgnoredBytes > 0) {
        note("warning: " + fileMessage(source.name, notes.firstLine, ignoredBytesReason(notes)));
    }
}

// Numbers a cluster file's identifiers by their decimal text, for a call that mixes them with
// named reads, and counts them against the reference as the converter's builder does.
void nameIdentifiers(ReadNames& names, std::uint64_t referenceReads, PlacedInput& placed) {
    ReadBuckets buckets;
    InputCounts& counts = placed.counts;
    counts.clusters = placed.clusters;
    // Placements hold a read once, so `counts.reads` leaves out repeats, while `memberships` from
    // the parse still includes them.
    forEachPlacement(placed.placements, [&](std::uint32_t read, std::uint32_t cluster) {
        const std::string text = std::to_string(read);
        const std::uint32_t number = names.add(text);
        if (counts.reads++ == 0) counts.firstRead = text;
        // With 100 reference reads, number 99 counts as seen and number 100 as outside; only the
        // first outside read keeps its text.
        if (number < referenceReads) {
            ++counts.referenceReadsSeen;
        } else if (counts.outsideReference++ == 0) {
            counts.firstOutside = text;
        }
        // Only the read's key changes: cluster numbers stay those of the file, so
        // `placed.clusters` remains valid.
        buckets.add(mixRead(number), cluster);
    });
    placed.placements = buckets.finish();
}

}  // namespace

PlacedInput readIdentifiers(const Input& input, Progress& progress, const NoteSink& note) {
    PlacedInput placed;
    placed.name = input.name;
    parseClusterFile(input, progress, note, placed);
    placed.counts.reads = placed.placements.size;
    placed.counts.clusters = placed.clusters;
    return placed;
}

PlacedInput readNamed(const Input& input, ReadNames& names, std::uint64_t referenceReads,
                      const TableRules& table, Progress& progress, const NoteSink& note) {
    PlacedInput placed;
    placed.name = input.name;
    if (!input.format) {
        parseClusterFile(input, progress, note, placed);
        nameIdentifiers(names, referenceReads, placed);
        return placed;
    }
    const ByteSource source = openInput(input.path);
    ClusteringBuilder builder(names, NameRules{false, referenceReads, ""}, *input.format,
                              source.name);
    progress.start("reading " + input.name, source.knownSize);
    // Counting wraps the read-ahead, so progress follows what the parser has taken, not what has
    // been fetched in advance.
    const InputNotes notes = parseAndNumber(
        *input.format, progress.counting(readAhead(source.read)), source.name, table, builder);
    progress.clear();
    Clustering clustering = builder.finish();
    if (notes.headerLine > 0) {
        note(source.name + ":" + std::to_string(notes.headerLine) + ": skipped as a header: " +
             quoteBytes(notes.header) + " (--no-header reads it as data)");
    }
    if (notes.columns > 2) {
        note(source.name + ": a table of " + std::to_string(notes.columns) +
             " columns, read as its first two (" +
             (*input.format == InputFormat::truthReversed ? "LABEL<TAB>READ" : "READ<TAB>LABEL") +
             "); --columns READ,LABEL picks others");
    }
    for (const std::string& warning : warningsAbout(input.name, *input.format, notes, clustering))
        note("warning: " + warning);

    // As the scorer reads the file that the converter writes: cluster after cluster.
    ReadBuckets buckets;
    // `clusterEnd` holds running ends into `reads`: ends 3 and 5 give cluster 0 the reads 0 to 2
    // and cluster 1 the reads 3 and 4.
    std::uint64_t start = 0;
    for (std::uint32_t cluster = 0; cluster < clustering.clusterEnd.size(); ++cluster) {
        const std::uint64_t end = clustering.clusterEnd[cluster];
        for (std::uint64_t i = start; i < end; ++i)
            buckets.add(mixRead(clustering.reads[i]), cluster);
        start = end;
    }
    placed.clusters = static_cast<std::uint32_t>(clustering.clusterEnd.size());
    placed.memberships = clustering.reads.size();
    // Releases the reads before `finish` builds the map, to lower peak memory; both sizes above
    // must be taken first.
    clustering = {};
    placed.placements = buckets.finish();
    placed.counts = builder.counts();
    return placed;
}

}  // namespace clusterscore::report
