#include "util/bounded_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace clusterscore {
namespace {

// Items from several producers reach several consumers, each once, each producer's in order,
// and never more than the capacity at once: the producers wait for room.
TEST(BoundedQueue, EveryItemOnceInEachProducersOrderWithinTheCapacity) {
    for (const std::size_t capacity : {1, 3}) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        constexpr int kProducers = 3, kConsumers = 2, kItems = 2000;
        BoundedQueue<int> queue(capacity);
        std::atomic<int> held{0};
        std::atomic<int> mostHeld{0};
        std::vector<std::vector<int>> got(kConsumers);
        std::vector<std::thread> threads;
        for (int c = 0; c < kConsumers; ++c) {
            threads.emplace_back([&, c] {
                while (const std::optional<int> item = queue.pop()) {
                    --held;
                    got[c].push_back(*item);
                }
            });
        }
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p) {
            producers.emplace_back([&, p] {
                for (int i = 0; i < kItems; ++i) {
                    int item = p * kItems + i;
                    // Counted before the push, so that the count is never below the queue's.
                    const int now = ++held;
                    int most = mostHeld.load();
                    while (now > most && !mostHeld.compare_exchange_weak(most, now)) {
                    }
                    EXPECT_TRUE(queue.push(item));
                }
            });
        }
        for (std::thread& producer : producers)
            producer.join();
        queue.close();
        for (std::thread& consumer : threads)
            consumer.join();
        std::vector<int> seen(kProducers * kItems, 0);
        for (const std::vector<int>& items : got) {
            std::vector<int> last(kProducers, -1);
            for (const int item : items) {
                ++seen[item];
                EXPECT_GT(item, last[item / kItems]) << "out of its producer's order";
                last[item / kItems] = item;
            }
        }
        for (const int count : seen)
            ASSERT_EQ(count, 1);
        // Each producer may hold one item counted and not yet pushed, each consumer one popped
        // and not yet uncounted.
        EXPECT_LE(mostHeld.load(), static_cast<int>(capacity) + kProducers + kConsumers);
    }
}

// Closed, the queue gives what it holds, then nothing; a push after the close still waits for
// room as before, and is given.
TEST(BoundedQueue, ClosedGivesWhatItHoldsThenNothing) {
    BoundedQueue<std::string> queue(2);
    std::string a = "a", b = "b";
    ASSERT_TRUE(queue.push(a));
    ASSERT_TRUE(queue.push(b));
    queue.close();
    EXPECT_EQ(queue.pop(), "a");
    EXPECT_EQ(queue.tryPop(), "b");
    EXPECT_EQ(queue.pop(), std::nullopt);
    EXPECT_EQ(queue.tryPop(), std::nullopt);
}

// Stopped, a producer waiting for room and a consumer waiting for an item both return at once;
// the producer keeps its item, and what the queue held is taken back whole.
TEST(BoundedQueue, StoppedEndsEveryWaitAndLosesNoItem) {
    BoundedQueue<std::unique_ptr<int>> full(1);
    auto first = std::make_unique<int>(1);
    ASSERT_TRUE(full.push(first));
    EXPECT_EQ(first, nullptr) << "taken by the queue";
    auto second = std::make_unique<int>(2);
    bool pushed = true;
    std::thread producer([&] { pushed = full.push(second); });
    BoundedQueue<int> empty(4);
    std::optional<int> popped = 7;
    std::thread consumer([&] { popped = empty.pop(); });
    full.stop();
    empty.stop();
    producer.join();
    consumer.join();
    EXPECT_FALSE(pushed);
    ASSERT_NE(second, nullptr) << "left with its producer";
    EXPECT_EQ(*second, 2);
    EXPECT_EQ(popped, std::nullopt);
    EXPECT_EQ(full.pop(), std::nullopt);
    std::vector<std::unique_ptr<int>> left = full.drain();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(*left[0], 1);
}

}  // namespace
}  // namespace clusterscore
