// Where each output of a call goes, and the inputs it must never replace.
//
// `nameOutputs` names every input's output (NAME.clusters, or the input's base name less a
// .gz suffix followed by .clusters, stdin.clusters for "-") and refuses two of one name and an
// unnamed pipe; it looks at nothing on disk. `checkOutputsAgainstInputs`, called once the
// output folder is locked, continues the folder's read_ids.tsv unless the numbering is fixed
// otherwise, and refuses an input that an output would replace (by name, link or inode), one
// inside the call's staging folder, and a second call's "-" that would replace stdin.clusters.
// Both throw `UsageError`.
#pragma once

#include "convert/arguments.hpp"
#include "convert/output_folder.hpp"

namespace clusterscore {

inline constexpr const char* kReadIdsName = "read_ids.tsv";

void nameOutputs(Options& options);
void checkOutputsAgainstInputs(Options& options, const OutputFolder& folder);

}  // namespace clusterscore
