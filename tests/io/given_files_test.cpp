/*
 * Checks which path texts count as descriptor paths and which entries of a path list repeat an
 * earlier one. The first check needs no files; the second uses real ones with a hard link and a
 * symbolic link.
 */
#include "io/given_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_folder.hpp"

namespace clusterscore {
namespace {

namespace fs = std::filesystem;

TEST(GivenFiles, DescriptorPathsAreThoseOfProcessSubstitutions) {
    for (const char* path : {"/dev/fd/63", "/dev/fd/0", "/proc/self/fd/12", "/proc/4711/fd/3",
                             "/proc/thread-self/fd/9", "/proc/self/task/4712/fd/5"}) {
        EXPECT_TRUE(isDescriptorPath(path)) << path;
    }
    for (const char* path :
         {"/dev/fd/", "/dev/fd/x", "dev/fd/63", "/dev/fd63", "/proc/fd/3", "/proc/self/fdinfo/3",
          "/proc/a/b/fd/3", "/proc/self/task/x/fd/5", "fd/3", "-", ""}) {
        EXPECT_FALSE(isDescriptorPath(path)) << path;
    }
}

class GivenFilesOnDisk : public test_support::TestFolder {};

TEST_F(GivenFilesOnDisk, RepeatsAreFoundByTextOrByInode) {
    // Both files have the same content, so a comparison by content would wrongly pair them.
    test_support::writeFile(in("a.txt"), "1\n");
    test_support::writeFile(in("b.txt"), "1\n");
    fs::create_hard_link(in("a.txt"), in("hard.txt"));
    fs::create_symlink(in("b.txt"), in("soft.txt"));
    const std::vector<std::string> paths = {
        in("a.txt"),   in("b.txt"),    "-",           "-",           in("missing"),
        in("./a.txt"), in("soft.txt"), in("missing"), in("hard.txt")};
    std::vector<std::pair<std::size_t, std::size_t>> found;
    for (const RepeatedFile& repeated : repeatedFiles(paths))
        found.emplace_back(repeated.earlier, repeated.later);
    // Pairs come in order of the later index. Entry 8, the hard link, is paired with entry 0 and
    // not with entry 5, the same file again; the missing path matches by text alone, and the two
    // "-" entries give no pair.
    const std::vector<std::pair<std::size_t, std::size_t>> expected = {
        {0, 5}, {1, 6}, {4, 7}, {0, 8}};
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(namesExistingFile(in("soft.txt")));
    EXPECT_FALSE(namesExistingFile(in("missing")));
    EXPECT_FALSE(namesExistingFile("-"));
}

}  // namespace
}  // namespace clusterscore
