#include "output/ordered_blocks.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/thread_start.hpp"

namespace clusterscore {
namespace {

std::string blockText(std::size_t i) {
    return std::string(1 + i % 7, static_cast<char>('a' + i % 26)) + std::to_string(i) + "\n";
}

// The blocks come written in order, each once, on any threads: asked for one, for more than
// the blocks, and where fewer threads than asked can be started, down to none.
TEST(OrderedBlocks, WrittenInOrderOnWhateverThreadsStart) {
    constexpr std::size_t kBlocks = 200;
    std::string expected;
    for (std::size_t i = 0; i < kBlocks; ++i)
        expected += blockText(i);
    struct Case {
        unsigned threads;
        int allowed;  // thread starts let through; negative: any
    };
    for (const Case c :
         {Case{1, -1}, Case{3, -1}, Case{500, -1}, Case{4, 0}, Case{4, 1}, Case{4, 3}}) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.allowed) +
                     " starts");
        std::optional<ThreadStartFaults> faults;
        if (c.allowed >= 0) faults.emplace(static_cast<std::size_t>(c.allowed));
        std::string written;
        int writes = 0;
        writeBlocksInOrder(
            kBlocks, c.threads,
            [](std::size_t i, std::string& text) {
                EXPECT_TRUE(text.empty());
                text = blockText(i);
            },
            [&](std::string_view text) {
                written += text;
                ++writes;
            });
        EXPECT_EQ(written, expected);
        EXPECT_EQ(writes, static_cast<int>(kBlocks));
    }
}

// A block that fails to be made, or to be written, ends the output there: what was written
// before it is the blocks before it, in order (a failed write comes after all of them), and the
// error comes back once every thread has ended.
TEST(OrderedBlocks, TheFirstFailureEndsTheOutput) {
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        for (const bool inWrite : {false, true}) {
            std::vector<std::size_t> written;
            try {
                writeBlocksInOrder(
                    100, threads,
                    [&](std::size_t i, std::string& text) {
                        if (!inWrite && i == 40) throw std::runtime_error("made 40");
                        text = std::to_string(i);
                    },
                    [&](std::string_view text) {
                        if (inWrite && text == "40") throw std::runtime_error("wrote 40");
                        written.push_back(std::stoul(std::string(text)));
                    });
                ADD_FAILURE() << "nothing thrown";
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), inWrite ? "wrote 40" : "made 40");
            }
            if (inWrite) {
                EXPECT_EQ(written.size(), 40u);
            }
            ASSERT_LE(written.size(), 40u);
            for (std::size_t i = 0; i < written.size(); ++i)
                EXPECT_EQ(written[i], i);
        }
    }
}

}  // namespace
}  // namespace clusterscore
