#include "io/input_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "io/file_error.hpp"

namespace clusterscore {
namespace {

namespace fs = std::filesystem;

// Reads `input` to its end, `change` run once after its first block; returns the error's
// reason, empty when the end was reached without one.
std::string readChanging(InputFile& input, const std::function<void()>& change) {
    char buffer[4096];
    bool changed = false;
    try {
        while (readSome(input, buffer, sizeof buffer) > 0) {
            if (!changed) change();
            changed = true;
        }
    } catch (const InputError& error) {
        EXPECT_EQ(error.path(), input.path);
        return error.reason();
    }
    return "";
}

// A regular file that another program cuts, grows or rewrites while it is read does not pass
// as complete; an unchanged one, and one whose size the system gives as 0, do.
TEST(InputFile, AFileThatChangesWhileItIsReadIsAnError) {
    const fs::path path =
        fs::path(::testing::TempDir()) / ("input_file_" + std::to_string(::getpid()) + ".txt");
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string reason;
    };
    const std::string text(100000, 'x');
    const Case cases[] = {
        {"unchanged", [] {}, ""},
        {"cut", [&] { fs::resize_file(path, 20000); },
         "the file changed while it was read (100000 bytes when opened, 20000 now): read it "
         "again once it is complete"},
        {"grown", [&] { std::ofstream(path, std::ios::app) << "more\n"; },
         "the file changed while it was read (100000 bytes when opened, 100005 now): read it "
         "again once it is complete"},
        {"rewritten in place",
         [&] {
             struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
             ::utimensat(AT_FDCWD, path.c_str(), times, 0);
         },
         "the file changed while it was read (100000 bytes when opened, 100000 now): read it "
         "again once it is complete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary) << text;
        InputFile input = openFile(path.string());
        EXPECT_EQ(readChanging(input, c.change), c.reason);
    }
    fs::remove(path);

    if (fs::exists("/proc/self/status")) {
        InputFile proc = openFile("/proc/self/status");
        EXPECT_EQ(readChanging(proc, [] {}), "");
    }
}

}  // namespace
}  // namespace clusterscore
