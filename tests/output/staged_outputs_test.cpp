#include "output/staged_outputs.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "io/file_error.hpp"
#include "support/test_folder.hpp"
#include "system/folder_lock.hpp"

namespace clusterscore {
namespace {

namespace fs = std::filesystem;
using test_support::slurp;
using test_support::writeFile;

class Staged : public test_support::TestFolder {
  protected:
    // Every entry of the folder, a folder's name ending in '/', with each file's content.
    std::map<std::string, std::string> contents() const {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            const std::string name = fs::relative(entry.path(), dir_).string();
            found[entry.is_directory() ? name + "/" : name] =
                entry.is_directory() ? "" : slurp(entry.path());
        }
        return found;
    }

    void write(StagedOutputs& staged, const std::string& target, const std::string& text) {
        auto file = staged.create(target);
        file->append(text);
        file->finish();
    }
};

// A commit followed by `keep` puts each file in place, replacing what stood there, and leaves
// nothing else; scratch files go with the staging.
TEST_F(Staged, KeptFilesReplaceTheOldOnesAndNothingIsLeft) {
    writeFile(in("old.txt"), "old\n");
    {
        StagedOutputs staged("test");
        write(staged, in("old.txt"), "new\n");
        write(staged, in("fresh.txt"), "fresh\n");
        auto piece = staged.scratch(in("old.txt"));
        piece->append("piece");
        piece->finish();
        staged.commit();
        staged.keep();
    }
    EXPECT_EQ(contents(),
              (std::map<std::string, std::string>{{"old.txt", "new\n"}, {"fresh.txt", "fresh\n"}}));
}

// Abandoned after its commit, or before it, or destroyed without `keep`, the staging leaves
// every target as it was: old files back, new ones gone.
TEST_F(Staged, AbandonedFilesLeaveTheTargetsAsTheyWere) {
    writeFile(in("old.txt"), "old\n");
    fs::create_directory(in("sub"));
    writeFile(in("sub/other.txt"), "other\n");
    const auto before = contents();
    enum class End { abandonAfterCommit, abandonBeforeCommit, destroyAfterCommit };
    for (const End end :
         {End::abandonAfterCommit, End::abandonBeforeCommit, End::destroyAfterCommit}) {
        SCOPED_TRACE(static_cast<int>(end));
        {
            StagedOutputs staged("test");
            write(staged, in("old.txt"), "new\n");
            write(staged, in("sub/other.txt"), "new other\n");
            write(staged, in("sub/fresh.txt"), "fresh\n");
            if (end != End::abandonBeforeCommit) {
                staged.commit();
                EXPECT_EQ(slurp(in("old.txt")), "new\n");
                EXPECT_EQ(slurp(in("sub/fresh.txt")), "fresh\n");
            }
            if (end != End::destroyAfterCommit) staged.abandon();
            EXPECT_THROW(staged.create(in("late.txt")), OutputError);
        }
        EXPECT_EQ(contents(), before);
    }
}

// A move that fails puts back the files that the moves before it replaced.
TEST_F(Staged, AFailedMovePutsTheEarlierMovesBack) {
    writeFile(in("first.txt"), "old first\n");
    fs::create_directory(in("gone"));
    StagedOutputs staged("test");
    write(staged, in("first.txt"), "new first\n");
    write(staged, in("gone/second.txt"), "new second\n");
    fs::remove_all(in("gone"));
    EXPECT_THROW(staged.commit(), OutputError);
    EXPECT_EQ(contents(), (std::map<std::string, std::string>{{"first.txt", "old first\n"}}));
}

// The first staging in a folder removes the staging folders of calls that have ended, and only
// those: a folder whose lock is held stays, and so does one that this program's call would
// never have made (open to others, of another program, not named as mkdtemp names them).
TEST_F(Staged, StagingFoldersOfEndedCallsAreRemoved) {
    const auto plant = [&](const std::string& name, fs::perms perms) {
        fs::create_directory(in(name));
        writeFile(in(name + "/o0"), "left");
        fs::permissions(in(name), perms);
    };
    plant(".test.1.ended0", fs::perms::owner_all);
    plant(".test.2.alive0", fs::perms::owner_all);
    plant(".test.3.plant0", fs::perms::owner_all | fs::perms::others_all);
    plant(".other.4.ended0", fs::perms::owner_all);
    plant(".test.5.name", fs::perms::owner_all);
    FolderLock lock;
    ASSERT_EQ(lock.take(in(".test.2.alive0"), FolderLock::Wait::no, FolderLock::Links::refuse), 0);
    {
        StagedOutputs staged("test");
        write(staged, in("out.txt"), "out");
        staged.commit();
        staged.keep();
    }
    lock.release();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir_))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".other.4.ended0", ".test.2.alive0", ".test.3.plant0",
                                              ".test.5.name", "out.txt"}));
}

// An output's name may be as long as its folder allows: the staging adds nothing to it.
TEST_F(Staged, NamesUpToTheLimitWork) {
    const std::string name(255, 'n');
    StagedOutputs staged("test");
    write(staged, in(name), "long");
    staged.commit();
    staged.keep();
    EXPECT_EQ(slurp(in(name)), "long");
}

// A folder at the target fails at creation, and one that appears there before the commit
// fails the commit with nothing moved.
TEST_F(Staged, AFolderAtTheTargetIsAnError) {
    fs::create_directory(in("folder"));
    StagedOutputs staged("test");
    EXPECT_THROW(staged.create(in("folder")), OutputError);
    write(staged, in("a.txt"), "a");
    write(staged, in("b.txt"), "b");
    fs::create_directory(in("b.txt"));
    EXPECT_THROW(staged.commit(), OutputError);
    EXPECT_FALSE(fs::exists(in("a.txt")));
}

// An in-place target gets its content at the commit, through the descriptor it was opened on,
// named through /dev/fd or (on Linux) /proc.
TEST_F(Staged, AnInPlaceTargetIsWrittenAtTheCommit) {
    std::vector<std::string> folders = {"/dev/fd/"};
    if (CLUSTERSCORE_HAVE_PROC_DESCRIPTORS) folders.push_back("/proc/self/fd/");
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        const int fd = ::open(in("held.txt").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const std::string path = folder + std::to_string(fd);
        {
            StagedOutputs staged("test");
            write(staged, path, "in place");
            EXPECT_EQ(slurp(in("held.txt")), "");
            staged.commit();
            staged.keep();
        }
        EXPECT_EQ(slurp(in("held.txt")), "in place");
        ::close(fd);
    }
}

}  // namespace
}  // namespace clusterscore
