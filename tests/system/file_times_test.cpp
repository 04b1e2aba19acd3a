#include "system/file_times.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_folder.hpp"

namespace clusterscore {
namespace {

using test_support::writeFile;
using FileTimes = test_support::TestFolder;

// The time set on a file is the time read back, to the nanosecond where the system keeps it.
TEST_F(FileTimes, TheModificationTimeIsReadAsSet) {
    writeFile(in("file"), "x");
    const struct timespec times[2] = {{1'700'000'000, 0}, {1'700'000'123, 456'789'012}};
    ASSERT_EQ(::utimensat(AT_FDCWD, in("file").c_str(), times, 0), 0);
    struct stat status {};
    ASSERT_EQ(::stat(in("file").c_str(), &status), 0);
    const FileTime modified = modificationTime(status);
    EXPECT_EQ(modified.seconds, 1'700'000'123);
    if (CLUSTERSCORE_HAVE_STAT_MTIM == 1 || CLUSTERSCORE_HAVE_STAT_MTIMESPEC == 1) {
        EXPECT_EQ(modified.nanoseconds, 456'789'012);
        EXPECT_NE(modified, (FileTime{1'700'000'123, 0}));
    }
}

}  // namespace
}  // namespace clusterscore
