/*
 * Reads a cluster file into placements by identifier, and passes on what was noticed on the way
 * through the caller's sink. The file's bytes go through the progress counter to the parser, which
 * fills the placements and the totals; the summary's counts are taken from these afterwards.
 */
#include "inputs/identifier_reads.hpp"

#include <utility>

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
    // However many tokens had ignored bytes, one warning is said, placed at the first such line.
    if (notes.tokensWithIgnoredBytes > 0) {
        note("warning: " + fileMessage(source.name, notes.firstLine, ignoredBytesReason(notes)));
    }
}

}  // namespace

// `input.format` must hold a value, as it is dereferenced unchecked. Notes are said before
// warnings, and only warnings get the prefix.
void noteAbout(const Input& input, const std::string& path, const InputNotes& notes,
               const Clustering& clustering, const NoteSink& note) {
    for (const std::string& line : notesAbout(path, *input.format, notes))
        note(line);
    for (const std::string& warning : warningsAbout(input.name, *input.format, notes, clustering))
        note("warning: " + warning);
}

IdentifierReads readIdentifiers(const Input& input, SharedProgress& progress, const NoteSink& note,
                                const RunTasks& sortTasks) {
    IdentifierReads placed;
    placed.name = input.name;
    parseClusterFile(input, progress, note, sortTasks, placed);
    // A read listed twice counts once here but twice in `memberships`.
    placed.counts.reads = placed.placements.size;
    placed.counts.clusters = placed.clusters;
    return placed;
}

}  // namespace clusterscore::report
