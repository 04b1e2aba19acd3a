// One input of the report, read: each read placed in the cluster of its first occurrence.
//
// The placements are what clusterscore builds from a cluster file (`ReadClusterMap`), so that
// the report's scores are the scorer's own. `readIdentifiers` reads a cluster file as the
// scorer reads it, identifiers and all: for a call whose inputs are all cluster files, which
// then need no names. `readNamed` reads any input through the table of names shared by every
// input of the call, so that one read has one number in all of them: a tool's output or truth
// table by its read names (names/, as clusterscore-convert reads them), a cluster file by each
// identifier's unsigned decimal text. Its placements are then those of the cluster file that
// clusterscore-convert would write for the input (clusters in order of their first member,
// reads in the order of their lines), read back by the scorer. Errors throw `InputError`.
#pragma once

#include <cstdint>
#include <string>

#include "cluster_file.hpp"
#include "io/progress.hpp"
#include "names/clustering.hpp"
#include "names/read_names.hpp"
#include "report/arguments.hpp"

namespace clusterscore::report {

struct PlacedInput {
    std::string name;  // as the report shows it
    ReadClusterMap placements;
    std::uint32_t clusters = 0;
    std::uint64_t memberships = 0;  // reads listed, repeats included
    InputCounts counts;             // for the summary line, from the names where they are used
};

// What a named reading says on standard error besides the summary: notes and warnings.
using NoteSink = std::function<void(const std::string&)>;

PlacedInput readIdentifiers(const Input& input, Progress& progress, const NoteSink& warn);

PlacedInput readNamed(const Input& input, ReadNames& names, std::uint64_t referenceReads,
                      const TableRules& table, Progress& progress, const NoteSink& note);

}  // namespace clusterscore::report
