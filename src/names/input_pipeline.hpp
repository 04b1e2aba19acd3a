// Parsing an input on a thread of its own while the caller numbers its reads.
//
// `parseAndNumber` runs the three steps of `ClusteringBuilder::add` on three threads, each on
// its own batch of a few thousand memberships: a background thread parses the input and
// resolves the memberships (fingerprints, cluster numbers), the calling thread numbers the
// reads in the table of names, and another background thread records them in the clustering,
// so that parsing, the table's memory latencies and the bookkeeping overlap. Six batches go
// round, so memory stays fixed. The two background threads are started by the first call and
// serve every later one (one call at a time), so that a call costs no thread start.
//
// An input of at most `inlineUpTo` bytes (64 KiB unless told) is read first and then parsed,
// numbered and recorded on the calling thread alone, batch after batch: handing such an input
// between threads would cost more than it saves. Tests and fuzz targets pass 0 to take the
// threaded path whatever the size. Where the background threads cannot be started (a limit on
// processes), every input is handled as a small one is, on the calling thread.
//
// Either way, the builder ends up as if `add` had been given every membership in file order,
// and the first error in file order is thrown, whichever step met it (an error of the source
// too, when the bytes before it are parsed); the background threads are idle again when the
// function returns or throws.
#pragma once

#include <cstddef>
#include <string>

#include "io/byte_source.hpp"
#include "names/cluster_formats.hpp"
#include "names/clustering.hpp"

namespace clusterscore {

constexpr std::size_t kInlineInputBytes = std::size_t{1} << 16;

InputNotes parseAndNumber(InputFormat format, ByteReader read, const std::string& path,
                          const TableRules& rules, ClusteringBuilder& builder,
                          std::size_t inlineUpTo = kInlineInputBytes);

}  // namespace clusterscore
