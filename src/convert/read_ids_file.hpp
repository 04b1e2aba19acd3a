// Reading the read_ids.tsv of an earlier call, to number reads as it did.
//
// `readEarlierReadIds` adds the names of a read_ids.tsv ("IDENTIFIER<TAB>NAME" lines, as
// clusterscore-convert writes them) to `names`, which must be empty, so that each name gets the
// identifier the earlier call gave it; names that a later input adds are numbered after them.
// Identifiers must run 0, 1, 2, ... in order, written as `identifierText` writes them. A UTF-8
// byte-order mark at the start is skipped, and so are empty lines. It returns the first name
// (empty when there is none). A line out of order or not of that shape, an empty name, a name
// listed twice or a line longer than 1 MiB (io/line_scanner.hpp) throws
// `InputError("PATH:LINE: reason")`.
#pragma once

#include <string>

#include "io/byte_source.hpp"
#include "names/read_names.hpp"

namespace clusterscore {

std::string readEarlierReadIds(const ByteReader& read, const std::string& path, ReadNames& names);

}  // namespace clusterscore
