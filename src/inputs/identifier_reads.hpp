// A cluster file of the report, read: each read placed in the cluster of its first occurrence.
//
// The placements are what clusterscore builds from a cluster file (`ReadClusterMap`), so that
// the report's scores are the scorer's own. `readIdentifiers` reads a cluster file as the
// scorer reads it, identifiers and all, with the scorer's warning for bytes after digits; a
// call whose inputs are all cluster files compares them by identifier and needs no names
// (inputs/named_reads.hpp reads the others). Errors throw `InputError`.
#pragma once

#include <cstdint>
#include <string>

#include "cluster_file.hpp"
#include "inputs/cluster_names.hpp"
#include "inputs/input.hpp"
#include "io/shared_progress.hpp"
#include "names/clustering.hpp"

namespace clusterscore::report {

struct IdentifierReads {
    std::string name;  // as the report shows it
    ReadClusterMap placements;
    std::uint32_t clusters = 0;
    std::uint64_t memberships = 0;  // reads listed, repeats included
    InputCounts counts;             // for the summary line
    ClusterNames clusterNames;      // a cluster file's are their numbers
};

// What a named reading says on standard error besides the summary: notes and warnings.
using NoteSink = std::function<void(const std::string&)>;

// The file's buckets are sorted at its end as the tasks of `sortTasks` (reader/placements.hpp).
IdentifierReads readIdentifiers(const Input& input, SharedProgress& progress, const NoteSink& warn,
                                const RunTasks& sortTasks = {});

// Says what a named input's reading noted, as the converter does: a header line skipped, a
// table of more columns read by two, CD-HIT names that look cut, reads repeated in --uc input.
void noteAbout(const Input& input, const std::string& path, const InputNotes& notes,
               const Clustering& clustering, const NoteSink& note);

}  // namespace clusterscore::report
