#include "convert/output_files.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "util/identifier_text.hpp"

namespace clusterscore {
namespace {

// Identifiers are written as cluster files take them, signed 32-bit: past 2^31 they come out
// negative, which the scorer reads back to the same 32 bits. The writer and read_ids.tsv's
// text are one encoding.
TEST(ClusterWriter, WritesIdentifiersAsSigned32BitDecimals) {
    EXPECT_EQ(identifierText(0), "0");
    EXPECT_EQ(identifierText(2147483647u), "2147483647");
    EXPECT_EQ(identifierText(2147483648u), "-2147483648");
    EXPECT_EQ(identifierText(4294967295u), "-1");

    const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) /
                                       ("clusters_" + std::to_string(::getpid()) + ".txt");
    std::filesystem::remove(path);
    Clustering clustering;
    clustering.reads = {2147483648u, 4294967295u, 7, 2147483647u, 0};
    clustering.clusterEnd = {3, 5};
    {
        OutputFile out(path.string());
        writeClusters(out, clustering);
        out.finish();
    }
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "-2147483648 -1 7\n2147483647 0\n");
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace clusterscore
