// A name looked up by its identifier in a read_ids.tsv.
//
// `nameNumbered` reads the file at `path` ("IDENTIFIER<TAB>NAME" lines, identifiers as
// `identifierText` writes them) in order up to the line of identifier `number`, and returns its
// name; empty when no line has it or the file cannot be read. The converter reads back the
// read_ids.tsv that it is writing, to name a reference read that an input lacks, since its table
// of names keeps no names: a pass over the file up to that line, made only for an input that
// lacks reads.
#pragma once

#include <cstdint>
#include <string>

namespace clusterscore {

std::string nameNumbered(const std::string& path, std::uint32_t number);

}  // namespace clusterscore
