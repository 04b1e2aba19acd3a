// The one way a thread hands items to another: a queue of at most `capacity` items that blocks
// its producer while it is full and its consumer while it is empty.
//
// `push(item)` waits for room and takes the item; `pop()` waits for an item and gives the oldest,
// or nothing once the queue is closed and empty. `close()` says that no item follows: pop gives
// what is left, then nothing. `stop()` ends every wait at once, for a side that has failed or is
// going away: push then leaves the item with its caller and returns false, and pop gives
// nothing, so that no item is lost; `drain()` takes back what the queue still holds. `tryPop()`
// is pop without the wait. Items are kept in a ring made once (T must be default-constructible
// and movable), so that a hand-off costs no allocation. Any thread may call any function.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace clusterscore {

template <typename T>
class BoundedQueue {
  public:
    explicit BoundedQueue(std::size_t capacity) : ring_(capacity) {}
    BoundedQueue(const BoundedQueue&) = delete;
    BoundedQueue& operator=(const BoundedQueue&) = delete;

    bool push(T& item) {
        {
            std::unique_lock lock(mutex_);
            roomOrStop_.wait(lock, [this] { return count_ < ring_.size() || stopped_; });
            if (stopped_) return false;
            ring_[(head_ + count_) % ring_.size()] = std::move(item);
            ++count_;
        }
        itemOrEnd_.notify_one();
        return true;
    }

    std::optional<T> pop() {
        std::optional<T> item;
        {
            std::unique_lock lock(mutex_);
            itemOrEnd_.wait(lock, [this] { return count_ > 0 || closed_ || stopped_; });
            if (stopped_ || count_ == 0) return item;
            item.emplace(take());
        }
        roomOrStop_.notify_one();
        return item;
    }

    std::optional<T> tryPop() {
        std::optional<T> item;
        {
            const std::lock_guard lock(mutex_);
            if (stopped_ || count_ == 0) return item;
            item.emplace(take());
        }
        roomOrStop_.notify_one();
        return item;
    }

    void close() {
        {
            const std::lock_guard lock(mutex_);
            closed_ = true;
        }
        itemOrEnd_.notify_all();
    }

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        itemOrEnd_.notify_all();
        roomOrStop_.notify_all();
    }

    std::vector<T> drain() {
        std::vector<T> items;
        const std::lock_guard lock(mutex_);
        while (count_ > 0)
            items.push_back(take());
        return items;
    }

  private:
    T take() {
        T item = std::move(ring_[head_]);
        head_ = (head_ + 1) % ring_.size();
        --count_;
        return item;
    }

    std::mutex mutex_;
    std::condition_variable itemOrEnd_;   // an item is there, or the queue closed or stopped
    std::condition_variable roomOrStop_;  // room is there, or the queue stopped
    std::vector<T> ring_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    bool closed_ = false;
    bool stopped_ = false;
};

}  // namespace clusterscore
