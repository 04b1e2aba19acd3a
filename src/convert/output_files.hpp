// Writing clusterscore-convert's output files.
//
// `writeClusterFile` writes one cluster per line, its read identifiers (`identifierText`)
// separated by single spaces; `writeReadIds` writes "IDENTIFIER<TAB>NAME" for every name, in
// number order. Each file is written beside its final path under a temporary name and renamed
// into place once complete, so a failed run never leaves a half-written file under the final
// name. Failures throw `OutputError("PATH: reason")`.
#pragma once

#include <string>

#include "convert/clustering.hpp"
#include "convert/read_names.hpp"
#include "io/file_error.hpp"

namespace clusterscore {

void writeClusterFile(const std::string& path, const Clustering& clustering);
void writeReadIds(const std::string& path, const ReadNames& names);

}  // namespace clusterscore
