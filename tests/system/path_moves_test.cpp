#include "system/path_moves.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>

#include "support/test_folder.hpp"

namespace clusterscore {
namespace {

namespace fs = std::filesystem;
using test_support::slurp;
using test_support::writeFile;

class PathMoves : public test_support::TestFolder {
  protected:
    // Every entry of the folder: a file's content, "-> TARGET" for a link.
    std::map<std::string, std::string> contents() const {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            found[name] = entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
                                             : slurp(entry.path());
        }
        return found;
    }

    PathMove move() {
        return moveKeepingReplaced(in("new").c_str(), in("to").c_str(), in("keep").c_str());
    }

    // Where the replaced file stands after `move`.
    std::string keptName(const PathMove& moved) const {
        return moved.replaced == Replaced::atFrom ? "new" : "keep";
    }
};

TEST_F(PathMoves, AFileMovesWhereNothingStands) {
    writeFile(in("new"), "new");
    const PathMove moved = move();
    EXPECT_EQ(moved.error, 0);
    EXPECT_EQ(moved.replaced, Replaced::nothing);
    EXPECT_EQ(contents(), (std::map<std::string, std::string>{{"to", "new"}}));
}

// The replaced file is kept whole under one name, the new one stands at the target, and
// nothing else is left: by an exchange where the system has one, by a second name elsewhere.
TEST_F(PathMoves, TheReplacedFileIsKept) {
    writeFile(in("new"), "new");
    writeFile(in("to"), "old");
    const PathMove moved = move();
    ASSERT_EQ(moved.error, 0);
    ASSERT_NE(moved.replaced, Replaced::nothing);
    EXPECT_EQ(contents(),
              (std::map<std::string, std::string>{{"to", "new"}, {keptName(moved), "old"}}));
    // What was kept can be put back: the target then holds the old file again.
    ASSERT_EQ(std::rename(in(keptName(moved)).c_str(), in("to").c_str()), 0);
    EXPECT_EQ(slurp(in("to")), "old");
}

// A link at the target is itself replaced and kept, never written through: the file it points
// to stays as it was.
TEST_F(PathMoves, ALinkAtTheTargetIsReplacedNotFollowed) {
    writeFile(in("new"), "new");
    writeFile(in("pointed"), "pointed");
    fs::create_symlink(in("pointed"), in("to"));
    const PathMove moved = move();
    ASSERT_EQ(moved.error, 0);
    ASSERT_NE(moved.replaced, Replaced::nothing);
    EXPECT_EQ(
        contents(),
        (std::map<std::string, std::string>{
            {"to", "new"}, {"pointed", "pointed"}, {keptName(moved), "-> " + in("pointed")}}));
    EXPECT_FALSE(fs::is_symlink(in("to")));
}

// A move that fails changes nothing, whether or not something stood at the target.
TEST_F(PathMoves, AFailedMoveChangesNothing) {
    writeFile(in("to"), "old");
    const PathMove missingSource = move();
    EXPECT_EQ(missingSource.error, ENOENT);
    EXPECT_EQ(contents(), (std::map<std::string, std::string>{{"to", "old"}}));

    writeFile(in("new"), "new");
    const PathMove missingFolder =
        moveKeepingReplaced(in("new").c_str(), in("gone/to").c_str(), in("gone/keep").c_str());
    EXPECT_EQ(missingFolder.error, ENOENT);
    EXPECT_EQ(contents(), (std::map<std::string, std::string>{{"new", "new"}, {"to", "old"}}));
}

}  // namespace
}  // namespace clusterscore
