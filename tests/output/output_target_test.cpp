#include "output/output_target.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/file_error.hpp"
#include "support/test_folder.hpp"

namespace clusterscore {
namespace {

namespace fs = std::filesystem;
using test_support::writeFile;

using TargetOutputs = test_support::TestFolder;

// What stands at a path, links followed: descriptors of the process named through /dev/fd (and
// on Linux /proc) are written in place whatever they refer to, and their links are never taken
// for paths. A build without /proc's descriptors follows its links as any others.
TEST_F(TargetOutputs, KindsOfTargets) {
    writeFile(in("file"), "x");
    fs::create_directory(in("folder"));
    ASSERT_EQ(::mkfifo(in("fifo").c_str(), 0600), 0);
    fs::create_symlink("file", in("link"));
    fs::create_symlink("nothing", in("dangling"));
    fs::create_symlink("/dev/stdout", in("to-stdout"));
    const int held = ::open(in("file").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    struct Case {
        std::string path;
        TargetKind kind;
        int descriptor;
    };
    const std::string own = std::to_string(held);
    const TargetKind throughProc =
        CLUSTERSCORE_HAVE_PROC_DESCRIPTORS ? TargetKind::inPlace : TargetKind::regular;
    const int heldThroughProc = CLUSTERSCORE_HAVE_PROC_DESCRIPTORS ? held : -1;
    const std::vector<Case> cases = {
        {in("missing"), TargetKind::absent, -1},
        {in("dangling"), TargetKind::absent, -1},
        {in("file"), TargetKind::regular, -1},
        {in("link"), TargetKind::regular, -1},
        {in("folder"), TargetKind::folder, -1},
        {in("fifo"), TargetKind::inPlace, -1},
        {"/dev/null", TargetKind::inPlace, -1},
        {"/dev/stdout", TargetKind::inPlace, 1},
        {"/dev/fd/2", TargetKind::inPlace, 2},
        {in("to-stdout"), TargetKind::inPlace, 1},
        {"/dev/fd/" + own, TargetKind::inPlace, held},
        {"/proc/self/fd/" + own, throughProc, heldThroughProc},
        {"/proc/" + std::to_string(::getpid()) + "/fd/" + own, throughProc, heldThroughProc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const OutputTarget target = examineTarget(c.path);
        EXPECT_EQ(target.kind, c.kind);
        EXPECT_EQ(target.descriptor, c.descriptor);
    }
    EXPECT_TRUE(examineTarget(in("link")).sameFileAs(examineTarget(in("file"))));
    EXPECT_FALSE(examineTarget(in("missing")).sameFileAs(examineTarget(in("dangling"))));
    ::close(held);
    EXPECT_THROW(examineTarget("/dev/fd/" + own), OutputError);
    if (CLUSTERSCORE_HAVE_PROC_DESCRIPTORS) {
        EXPECT_THROW(examineTarget("/proc/self/fd/" + own), OutputError);
    }
}

// The start of a file's content, inflated where it is compressed, and nothing where it cannot
// be read as a file.
TEST_F(TargetOutputs, FileStart) {
    writeFile(in("plain"), "header\nrows\n");
    const std::string text = "header\n" + std::string(5000, 'r');
    gzFile gz = gzopen(in("packed.gz").c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
    gzclose(gz);
    writeFile(in("broken.gz"), "\x1f\x8b garbage");
    EXPECT_EQ(fileStart(in("plain"), 1024), "header\nrows\n");
    EXPECT_EQ(fileStart(in("plain"), 6), "header");
    EXPECT_EQ(fileStart(in("packed.gz"), 1024), text.substr(0, 1024));
    EXPECT_EQ(fileStart(in("broken.gz"), 1024).find("header"), std::string::npos);
    EXPECT_EQ(fileStart(in("missing"), 1024), "");
    ASSERT_EQ(::mkfifo(in("fifo").c_str(), 0600), 0);
    EXPECT_EQ(fileStart(in("fifo"), 1024), "") << "never waits for a writer";
}

}  // namespace
}  // namespace clusterscore
