#include "io/file_ranges.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "io/file_error.hpp"

namespace clusterscore {
namespace {

namespace fs = std::filesystem;

class FileRangesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ =
            fs::path(::testing::TempDir()) / ("file_ranges_" + std::to_string(::getpid()) + ".txt");
    }
    void TearDown() override { fs::remove(path_); }

    void write(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }

    // How a reader places its pieces: at a page boundary (as a line scanner mostly does, which
    // the range reader fills straight from the kernel), a byte past one, or each in turn.
    enum class Placing { atPages, pastPages, inTurn };

    // The bytes [begin, end) through a range reader, read in pieces of `piece` bytes.
    static std::string readRange(const FileRanges& file, std::uint64_t begin, std::uint64_t end,
                                 std::size_t piece, Placing placing = Placing::pastPages) {
        const ByteReader read = file.reader(begin, end);
        std::string text;
        constexpr std::align_val_t kPage{4096};
        const std::unique_ptr<char, void (*)(char*)> pages(
            static_cast<char*>(::operator new(piece + 1, kPage)),
            [](char* bytes) { ::operator delete(bytes, kPage); });
        for (std::size_t call = 0;; ++call) {
            const bool past =
                placing == Placing::pastPages || (placing == Placing::inTurn && call % 2 == 1);
            char* at = pages.get() + (past ? 1 : 0);
            const std::size_t got = read(at, piece);
            if (got == 0) break;
            text.append(at, got);
        }
        EXPECT_EQ(read(pages.get(), piece), 0u);
        return text;
    }

    fs::path path_;
};

// Ranges end just after a line feed, ascend, are never empty and read back as the file, for any
// count of parts, lines short or longer than a range, and a last line with or without its feed.
TEST_F(FileRangesTest, RangesHoldWholeLines) {
    std::string lines;
    for (int i = 0; i < 300; ++i)
        lines += std::string(static_cast<std::size_t>(i * 37 % 90), 'a' + i % 26) + "\n";
    const std::string texts[] = {
        lines,
        lines + "no feed at the end",
        "\n\n\n\n\n\n",
        std::string(200000, 'x') + "\n" + lines,  // a line longer than a search block
        lines.substr(0, 40) + std::string(150000, 'y'),
    };
    for (const std::string& text : texts) {
        write(text);
        const std::optional<FileRanges> file = FileRanges::open(path_.string());
        ASSERT_TRUE(file);
        EXPECT_EQ(file->size(), text.size());
        for (const std::size_t parts : {1u, 2u, 3u, 7u, 16u, 1000u}) {
            const std::vector<std::uint64_t> ends = file->cutsAfterLineFeeds(parts);
            ASSERT_FALSE(ends.empty());
            EXPECT_LE(ends.size(), parts);
            EXPECT_EQ(ends.back(), text.size());
            std::string joined;
            std::uint64_t begin = 0;
            for (const std::uint64_t end : ends) {
                EXPECT_GT(end, begin) << parts << " parts";
                if (end != text.size()) {
                    EXPECT_EQ(text[end - 1], '\n') << parts << " parts";
                }
                joined += readRange(*file, begin, end, 4096);
                begin = end;
            }
            EXPECT_EQ(joined, text) << parts << " parts";
        }
    }
    write("one line without a feed");
    EXPECT_EQ(FileRanges::open(path_.string())->cutsAfterLineFeeds(8),
              std::vector<std::uint64_t>{23});
}

// A reader hands out what it asked the file for, in pieces of any size.
TEST_F(FileRangesTest, ReadersReadTheirRangeInAnyPieces) {
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += static_cast<char>('a' + i % 26);
    write(text);
    const std::optional<FileRanges> file = FileRanges::open(path_.string());
    ASSERT_TRUE(file);
    for (const std::size_t piece : {1u, 7u, 4096u, 8192u, 300000u}) {
        for (const Placing placing : {Placing::atPages, Placing::pastPages, Placing::inTurn}) {
            EXPECT_EQ(readRange(*file, 12345, 98765, piece, placing),
                      text.substr(12345, 98765 - 12345));
        }
    }
    EXPECT_EQ(readRange(*file, 500, 500, 10), "");
}

// Only a plain regular file is read in ranges: not a compressed one, a folder, a path that
// does not exist or cannot be read, nor a named pipe, which is not even opened (that would wait
// for a writer).
TEST_F(FileRangesTest, OnlyPlainRegularFilesAreRanges) {
    write(std::string("\x1f\x8b\x08\x00", 4) + "rest");
    EXPECT_FALSE(FileRanges::open(path_.string()));
    write("\x1f");
    EXPECT_TRUE(FileRanges::open(path_.string()));
    write("");
    EXPECT_TRUE(FileRanges::open(path_.string()));
    EXPECT_FALSE(FileRanges::open(::testing::TempDir()));
    EXPECT_FALSE(FileRanges::open(path_.string() + ".missing"));
    const std::string fifo = path_.string() + ".fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(FileRanges::open(fifo));
    fs::remove(fifo);
    if (::geteuid() != 0) {  // root reads whatever the mode says
        write("x\n");
        fs::permissions(path_, fs::perms::none);
        EXPECT_FALSE(FileRanges::open(path_.string()));
        fs::permissions(path_, fs::perms::owner_all);
    }
}

// A file cut after it was opened fails its reader; one rewritten is told apart.
TEST_F(FileRangesTest, AFileChangedAfterOpeningIsNoticed) {
    write(std::string(10000, 'x'));
    const std::optional<FileRanges> file = FileRanges::open(path_.string());
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->unchanged());
    fs::resize_file(path_, 5000);
    EXPECT_FALSE(file->unchanged());
    for (const Placing placing : {Placing::atPages, Placing::pastPages}) {
        try {
            readRange(*file, 0, 10000, 4096, placing);
            ADD_FAILURE() << "no error";
        } catch (const InputError& error) {
            EXPECT_EQ(error.path(), path_.string());
            EXPECT_NE(error.reason().find("5000 of its 10000 bytes"), std::string::npos)
                << error.reason();
        }
    }
}

}  // namespace
}  // namespace clusterscore
