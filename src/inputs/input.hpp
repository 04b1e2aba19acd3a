// One input of the report as a call names it: its file, the format it is read in, and the name
// that the report and its messages show for it.
//
// A format of none is a cluster file, read by identifier as the scorer reads it; any other
// format names its reads (names/cluster_formats.hpp).
#pragma once

#include <optional>
#include <string>

#include "names/cluster_formats.hpp"

namespace clusterscore::report {

struct Input {
    std::optional<InputFormat> format;  // none: a cluster file
    std::string path;
    std::string name;  // as the report and messages show it: NAME, or else the path
};

}  // namespace clusterscore::report
