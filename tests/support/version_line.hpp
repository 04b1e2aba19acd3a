// What a program's --version must print: "PROGRAM VERSION (commit COMMIT)" and a line feed,
// VERSION the project's (CMake's PROJECT_VERSION) and COMMIT the source tree's, or
// "PROGRAM VERSION" alone where the tree is no git checkout or git cannot tell.
//
// `isVersionLine(out, program, version, sourceDir)` asks git about `sourceDir` itself, as the
// build did: where it names a HEAD there, the line must carry a commit, and that commit must be
// HEAD or one before it (a test run after a commit, before the next build, sees the build's);
// where git names none, the line must carry none.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "support/run_binary.hpp"

namespace clusterscore::test_support {

// Runs git in `sourceDir` through the shell (true where it exits with 0).
inline bool gitSays(const std::string& sourceDir, const std::string& arguments) {
    return runProgram(
               {"/bin/sh", "-c", "cd \"$0\" && git " + arguments + " >/dev/null 2>&1", sourceDir})
               .status == 0;
}

inline testing::AssertionResult isVersionLine(const std::string& out, std::string_view program,
                                              std::string_view version,
                                              const std::string& sourceDir) {
    const std::string plain = std::string(program) + " " + std::string(version);
    const bool checkout = std::filesystem::exists(std::filesystem::path(sourceDir) / ".git") &&
                          gitSays(sourceDir, "rev-parse --verify HEAD");
    if (!checkout) {
        if (out == plain + "\n") return testing::AssertionSuccess();
        return testing::AssertionFailure() << "expected \"" << plain << "\\n\" (no git checkout "
                                           << "at " << sourceDir << "), got \"" << out << "\"";
    }
    const std::string start = plain + " (commit ";
    if (!out.starts_with(start) || !out.ends_with(")\n")) {
        return testing::AssertionFailure()
               << "expected \"" << start << "COMMIT)\\n\", got \"" << out << "\"";
    }
    const std::string commit = out.substr(start.size(), out.size() - start.size() - 2);
    if (commit.size() < 7 || commit.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return testing::AssertionFailure() << "\"" << commit << "\" is no abbreviated commit";
    }
    if (!gitSays(sourceDir, "merge-base --is-ancestor " + commit + " HEAD")) {
        return testing::AssertionFailure()
               << "commit " << commit << " is neither HEAD of " << sourceDir << " nor before it";
    }
    return testing::AssertionSuccess();
}

}  // namespace clusterscore::test_support
