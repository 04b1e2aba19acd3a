#include "system/folder_lock.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_folder.hpp"

namespace clusterscore {
namespace {

namespace fs = std::filesystem;
using test_support::writeFile;
using FolderLocks = test_support::TestFolder;

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// One holder at a time, in this process too, whether the second would wait or not; released,
// the folder is free again and holds what it held before.
TEST_F(FolderLocks, OneHolderAtATime) {
    fs::create_directory(in("held"));
    writeFile(in("held/file"), "x");
    FolderLock first;
    ASSERT_EQ(first.take(in("held"), FolderLock::Wait::no, FolderLock::Links::refuse), 0);
    EXPECT_GE(first.folder(), 0);
    FolderLock second;
    EXPECT_EQ(second.take(in("held"), FolderLock::Wait::no, FolderLock::Links::refuse),
              EWOULDBLOCK);
    first.release();
    EXPECT_EQ(entries(in("held")), std::vector<std::string>{"file"});
    EXPECT_EQ(second.take(in("held"), FolderLock::Wait::yes, FolderLock::Links::refuse), 0);
    FolderLock moved = std::move(second);
    EXPECT_EQ(first.take(in("held"), FolderLock::Wait::no, FolderLock::Links::refuse), EWOULDBLOCK);
    moved.release();
    EXPECT_EQ(first.take(in("held"), FolderLock::Wait::no, FolderLock::Links::refuse), 0);
}

// A link at the folder is followed only when asked; what is not a folder is never locked.
TEST_F(FolderLocks, LinksAndWhatIsNoFolder) {
    fs::create_directory(in("folder"));
    fs::create_directory_symlink(in("folder"), in("link"));
    writeFile(in("file"), "x");
    FolderLock lock;
    EXPECT_NE(lock.take(in("link"), FolderLock::Wait::no, FolderLock::Links::refuse), 0);
    EXPECT_EQ(lock.take(in("link"), FolderLock::Wait::no, FolderLock::Links::follow), 0);
    FolderLock other;
    EXPECT_EQ(other.take(in("folder"), FolderLock::Wait::no, FolderLock::Links::refuse),
              EWOULDBLOCK);
    EXPECT_EQ(other.take(in("file"), FolderLock::Wait::no, FolderLock::Links::follow), ENOTDIR);
    EXPECT_EQ(other.take(in("missing"), FolderLock::Wait::no, FolderLock::Links::follow), ENOENT);
    EXPECT_LT(other.folder(), 0);
}

}  // namespace
}  // namespace clusterscore
