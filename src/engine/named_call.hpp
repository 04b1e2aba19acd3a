// A report call where some input names its reads: every input compared by its reads' names
// (engine/report_call.hpp says what the call gives).
//
// Every input is read on a thread of its own, known by its names' fingerprints, its parsing
// tasks on one pool of threads that serves the reference first and then the runs in order. The
// reference is sorted and indexed; a named run is parsed beside it and placed on it once it is
// indexed (placing/placed_run.hpp) in its one parse, repeats and pipes included, and a cluster
// file or labels is sorted on its own. Each run is scored as soon as it is read, while the later
// runs are still being read, and its first lacking and first outside reads are looked for. The
// messages are held and said in input order, each input's error where it stands.
#pragma once

#include "engine/report_call.hpp"

namespace clusterscore::report {

ReportTable scoreNamed(const ReportRequest& request, ClusterDetails& details,
                       SharedProgress& progress);

}  // namespace clusterscore::report
