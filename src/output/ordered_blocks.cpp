#include "output/ordered_blocks.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

#include "util/bounded_queue.hpp"
#include "util/joined_threads.hpp"

namespace clusterscore {

namespace {

// A maker's one text, handed to the writer once made and back once written.
struct Lane {
    BoundedQueue<std::string> made{1};
    BoundedQueue<std::string> written{1};
};

}  // namespace

void writeBlocksInOrder(std::size_t count, unsigned threads,
                        const std::function<void(std::size_t, std::string&)>& make,
                        const std::function<void(std::string_view)>& write) {
    const std::size_t wanted = std::min<std::size_t>(std::max(1u, threads), count);
    std::vector<Lane> lanes(wanted > 1 ? wanted : 0);
    std::mutex mutex;
    std::exception_ptr error;  // the first, under the mutex
    const auto fail = [&] {
        {
            const std::lock_guard lock(mutex);
            if (!error) error = std::current_exception();
        }
        for (Lane& lane : lanes) {
            lane.made.stop();
            lane.written.stop();
        }
    };
    std::atomic<std::size_t> nextLane{0};
    std::size_t makers = 0;  // read by a maker once it has its first text
    // Maker m makes blocks m, m + makers, m + 2 makers, ..., each once the writer has handed
    // its text back, so that every maker holds one block at most.
    const auto maker = [&] {
        const std::size_t m = nextLane++;
        Lane& lane = lanes[m];
        try {
            std::optional<std::string> text;
            for (std::size_t block = m; block < count && (text = lane.written.pop());
                 block += makers) {
                text->clear();
                make(block, *text);
                if (!lane.made.push(*text)) return;  // stopped
            }
        } catch (...) {
            fail();
        }
    };
    JoinedThreads threadsMaking;
    if (!lanes.empty()) makers = threadsMaking.startUpTo(lanes.size(), maker);
    if (makers == 0) {
        // No thread to be had, or none wanted: the blocks are made here, in turn.
        std::string text;
        for (std::size_t block = 0; block < count; ++block) {
            text.clear();
            make(block, text);
            write(text);
        }
        return;
    }
    for (std::size_t m = 0; m < makers; ++m) {
        std::string text;
        lanes[m].written.push(text);
    }
    try {
        for (std::size_t block = 0; block < count; ++block) {
            Lane& lane = lanes[block % makers];
            std::optional<std::string> text = lane.made.pop();
            if (!text) break;  // a maker failed
            write(*text);
            lane.written.push(*text);
        }
    } catch (...) {
        fail();
    }
    threadsMaking.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace clusterscore
