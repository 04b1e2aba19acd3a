// The commit the programs were built from: the abbreviated hash of the source tree's HEAD as
// git gave it at build time ("3f2c1ab"), or empty where the build had none (a source tree
// without git). Its unit is written into the build tree by cmake/build_commit.cmake, and
// rewritten only when the commit changes.
#pragma once

#include <string_view>

namespace clusterscore {

std::string_view buildCommit();

}  // namespace clusterscore
