#include "output/ordered_blocks.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "util/thread_start.hpp"

namespace clusterscore {

void writeBlocksInOrder(std::size_t count, unsigned threads,
                        const std::function<void(std::size_t, std::string&)>& make,
                        const std::function<void(std::string_view)>& write) {
    std::mutex mutex;
    std::condition_variable turn;
    std::size_t nextToMake = 0;
    std::size_t nextToWrite = 0;
    std::exception_ptr error;
    const auto worker = [&] {
        std::string text;
        for (;;) {
            std::size_t block;
            {
                const std::lock_guard lock(mutex);
                if (error || nextToMake == count) return;
                block = nextToMake++;
            }
            text.clear();
            try {
                make(block, text);
            } catch (...) {
                const std::lock_guard lock(mutex);
                if (!error) error = std::current_exception();
                turn.notify_all();
                return;
            }
            std::unique_lock lock(mutex);
            turn.wait(lock, [&] { return nextToWrite == block || error; });
            if (error) return;
            // Writing under the lock keeps the writes one at a time; the others wait their turn
            // anyway.
            try {
                write(text);
            } catch (...) {
                error = std::current_exception();
            }
            ++nextToWrite;
            turn.notify_all();
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t helperCount =
        std::min<std::size_t>(std::max(1u, threads), count) - (count > 0);
    helpers.reserve(helperCount);
    for (std::size_t t = 0; t < helperCount; ++t) {
        try {
            helpers.push_back(startThread(worker));
        } catch (const ThreadStartError&) {
            break;  // fewer threads: the ones there make every block
        }
    }
    worker();
    for (std::thread& helper : helpers)
        helper.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace clusterscore
