#include "system/descriptors.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace clusterscore {
namespace {

// The duplicate is the same open file, and is not inherited by a program that this one runs.
TEST(Descriptors, ADuplicateIsCloseOnExec) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const int onto = ::dup(ends[1]);
    ASSERT_GE(onto, 0);
    ASSERT_EQ(::fcntl(onto, F_SETFD, 0), 0);
    ::close(ends[1]);
    int other[2];
    ASSERT_EQ(::pipe(other), 0);
    ASSERT_EQ(duplicateOnto(other[1], onto), 0);
    EXPECT_EQ(::fcntl(onto, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    ASSERT_EQ(::write(onto, "x", 1), 1);
    char got = 0;
    ASSERT_EQ(::read(other[0], &got, 1), 1);
    EXPECT_EQ(got, 'x');
    EXPECT_EQ(duplicateOnto(-1, onto), EBADF);
    for (const int fd : {ends[0], onto, other[0], other[1]})
        ::close(fd);
}

// /dev/fd names descriptors wherever it is a folder of its own; /proc's folders of this process
// and its threads where the build reads them (Linux), and never another process's.
TEST(Descriptors, OwnDescriptorFolders) {
    const std::string own = "/proc/" + std::to_string(::getpid());
    EXPECT_TRUE(isOwnDescriptorFolder("/dev/fd"));
    EXPECT_EQ(isOwnDescriptorFolder(own + "/fd"), CLUSTERSCORE_HAVE_PROC_DESCRIPTORS == 1);
    EXPECT_EQ(isOwnDescriptorFolder(own + "/task/12/fd"), CLUSTERSCORE_HAVE_PROC_DESCRIPTORS == 1);
    for (const std::string& folder :
         {own, own + "/fdinfo", own + "/task/x/fd", own + "/task//fd", std::string("/proc/self/fd"),
          "/proc/" + std::to_string(::getpid() + 1) + "/fd", std::string("/dev"),
          std::string("dev/fd"), std::string()}) {
        SCOPED_TRACE(folder);
        EXPECT_FALSE(isOwnDescriptorFolder(folder));
    }
}

}  // namespace
}  // namespace clusterscore
