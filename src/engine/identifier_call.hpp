// A report call whose inputs are all cluster files or labels in memory, compared by identifier
// as the scorer compares cluster files (engine/report_call.hpp says what the call gives).
//
// Every input is read on a thread of its own, the reference beside the runs, and each run is
// scored once the reference is ready, its metrics on its share of the threads. The messages are
// held and said in input order, once every input is read.
#pragma once

#include "engine/report_call.hpp"

namespace clusterscore::report {

ReportTable scoreIdentifiers(const ReportRequest& request, ClusterDetails& details,
                             SharedProgress& progress);

}  // namespace clusterscore::report
