// Parsing an input on a thread of its own while the caller numbers its reads.
//
// `parseAndNumber` runs the three steps of `ClusteringBuilder::add` on three threads, each on
// its own batch of a few thousand memberships: a background thread parses the input and
// resolves the memberships (fingerprints, cluster numbers), the calling thread numbers the
// reads in the table of names, and another background thread records them in the clustering,
// so that parsing, the table's memory latencies and the bookkeeping overlap. Six batches go
// round, so memory stays fixed. The builder ends up as if `add` had been given every membership
// in file order. The first error in file order is thrown, whichever step met it; both
// background threads have stopped when the function returns or throws.
#pragma once

#include <string>

#include "convert/cluster_formats.hpp"
#include "convert/clustering.hpp"
#include "io/byte_source.hpp"

namespace clusterscore {

InputNotes parseAndNumber(InputFormat format, ByteReader read, const std::string& path,
                          const TableRules& rules, ClusteringBuilder& builder);

}  // namespace clusterscore
