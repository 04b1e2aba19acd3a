#include "output/output_file.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/test_folder.hpp"
#include "util/thread_start.hpp"

namespace clusterscore {
namespace {

using OutputFileTest = test_support::TestFolder;

// A file whose writer thread cannot start is written on the caller's thread, block by block,
// to the same bytes: more than one buffer's worth, in pieces and past the buffer.
TEST_F(OutputFileTest, WithoutItsWriterThreadTheCallerWritesTheSameBytes) {
    std::string expected;
    for (int i = 0; expected.size() < (std::size_t{9} << 20); ++i)
        expected += "line " + std::to_string(i) + "\n";
    for (const bool threadRefused : {false, true}) {
        const std::string path = in(threadRefused ? "refused.txt" : "threaded.txt");
        {
            std::optional<ThreadStartFaults> faults;
            if (threadRefused) faults.emplace(0);
            OutputFile file(path);
            file.append(std::string_view(expected).substr(0, 1000));
            file.appendBlock(std::string_view(expected).substr(1000, std::size_t{5} << 20));
            file.append(std::string_view(expected).substr(1000 + (std::size_t{5} << 20)));
            file.finish();
        }
        EXPECT_EQ(test_support::slurp(path), expected) << (threadRefused ? "refused" : "threaded");
    }
}

}  // namespace
}  // namespace clusterscore
