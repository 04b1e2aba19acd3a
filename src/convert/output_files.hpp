// Writing a clustering as a cluster file.
//
// `writeClusters` appends one cluster per line to `out`, its read identifiers (as
// util/identifier_text.hpp writes them) separated by single spaces. Where the file is created
// and its errors are `OutputFile`'s (output/output_file.hpp).
#pragma once

#include "output/output_file.hpp"
#include "names/clustering.hpp"

namespace clusterscore {

void writeClusters(OutputFile& out, const Clustering& clustering);

}  // namespace clusterscore
