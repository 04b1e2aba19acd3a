// An input of the report held in memory as labels: read i's label is labels[i], read i being
// identifier i, as a cluster file names its reads.
//
// `readLabels` builds what a cluster file read by identifier gives (inputs/identifier_reads.hpp)
// from the labels: the reads of each label one cluster, clusters numbered in order of their
// first read, so that the labels compare exactly as the cluster file of the same clusters (one
// line a cluster, in that order, its reads' positions as identifiers) would. A read is missing
// (the input lacks it) where `present` is given and 0, or where its label is `missing`. The
// labels are read where they are, never copied (a caller may hand an array it holds, numpy's
// say), and must outlive the call. With `keepClusterNames` a cluster is named by its label's
// decimal text; otherwise by its number, as a cluster file's is. Errors throw `InputError` under
// the input's name: a mask of another length than the labels, or more reads than 32-bit
// identifiers tell apart. Memory: 8 bytes a read present, 12 a label while the clusters are
// numbered, and the names when kept.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "inputs/identifier_reads.hpp"
#include "reader/placements.hpp"

namespace clusterscore::report {

struct LabelInput {
    std::string name;  // as the report and messages show it
    std::span<const std::int64_t> labels;
    std::span<const std::uint8_t> present;  // empty: every read is present
    std::optional<std::int64_t> missing;    // a label that marks a read the input lacks
};

// The buckets are sorted at the end as the tasks of `sortTasks` (reader/placements.hpp).
IdentifierReads readLabels(const LabelInput& input, bool keepClusterNames = false,
                           const RunTasks& sortTasks = {});

}  // namespace clusterscore::report
