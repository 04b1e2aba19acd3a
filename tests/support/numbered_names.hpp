// The names a ReadNames numbered, in number order, as it wrote them to its read_ids.tsv.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "convert/output_file.hpp"
#include "convert/read_names.hpp"

namespace clusterscore::test_support {

// Runs `fill` on a ReadNames that writes to a temporary read_ids.tsv, and returns the names of
// that file's lines, checking that their identifiers count up from 0.
inline std::vector<std::string> numberedNames(const std::function<void(ReadNames&)>& fill) {
    const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) /
                                       ("read_ids_" + std::to_string(::getpid()) + ".tsv");
    std::filesystem::remove(path);
    {
        OutputFile out(path.string());
        ReadNames names(&out);
        fill(names);
        out.finish();
    }
    std::vector<std::string> result;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const std::size_t tab = line.find('\t');
        EXPECT_EQ(line.substr(0, tab), identifierText(static_cast<std::uint32_t>(result.size())));
        result.push_back(line.substr(tab + 1));
    }
    std::filesystem::remove(path);
    return result;
}

}  // namespace clusterscore::test_support
