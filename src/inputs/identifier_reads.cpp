#include "inputs/identifier_reads.hpp"

#include <utility>

#include "io/escape.hpp"
#include "io/file_error.hpp"
#include "io/open_input.hpp"
#include "names/summaries.hpp"

namespace clusterscore::report {

namespace {

// Reads a cluster file as clusterscore does, with its warning for bytes after digits; its
// buckets are sorted at the end as the tasks of `sortTasks`.
void parseClusterFile(const Input& input, SharedProgress& progress, const NoteSink& note,
                      const RunTasks& sortTasks, IdentifierReads& placed) {
    const ByteSource source = openInput(input.path);
    ParsingNotes notes;
    parsing(ByteSource{source.name, progress.counting(source.read), source.knownSize},
            placed.placements, placed.clusters, placed.memberships, &notes, sortTasks);
    if (notes.tokensWithIgnoredBytes > 0) {
        note("warning: " + fileMessage(source.name, notes.firstLine, ignoredBytesReason(notes)));
    }
}

}  // namespace

void noteAbout(const Input& input, const std::string& path, const InputNotes& notes,
               const Clustering& clustering, const NoteSink& note) {
    if (notes.headerLine > 0) {
        note(path + ":" + std::to_string(notes.headerLine) + ": skipped as a header: " +
             quoteBytes(notes.header) + " (--no-header reads it as data)");
    }
    if (notes.columns > 2) {
        note(path + ": a table of " + std::to_string(notes.columns) +
             " columns, read as its first two (" + std::string(formatEntry(input.format).columns) +
             "); --columns READ,LABEL picks others");
    }
    for (const std::string& warning : warningsAbout(input.name, *input.format, notes, clustering))
        note("warning: " + warning);
}

IdentifierReads readIdentifiers(const Input& input, SharedProgress& progress, const NoteSink& note,
                                const RunTasks& sortTasks) {
    IdentifierReads placed;
    placed.name = input.name;
    parseClusterFile(input, progress, note, sortTasks, placed);
    placed.counts.reads = placed.placements.size;
    placed.counts.clusters = placed.clusters;
    return placed;
}

}  // namespace clusterscore::report
