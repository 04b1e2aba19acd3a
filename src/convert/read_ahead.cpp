/*
 * Runs a byte reader on a background thread and hands its bytes over in order. A fixed set of
 * blocks circulates: fill takes one from free_, loads it without holding the lock and queues it on
 * full_; read drains it as current_ and gives it back. One mutex guards both lists and the flags,
 * and one condition variable wakes either side. With no free block the thread waits, which bounds
 * the memory used.
 */
#include "convert/read_ahead.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace clusterscore {

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;
constexpr std::size_t kBlocksAhead = 4;

struct Block {
    std::unique_ptr<char[]> bytes = std::make_unique<char[]>(kBlock);
    std::size_t size = 0;
};

class ReadAhead {
  public:
    explicit ReadAhead(ByteReader read) : read_(std::move(read)) {
        for (std::size_t i = 0; i < kBlocksAhead; ++i)
            free_.push_back(std::make_unique<Block>());
        thread_ = std::thread([this] { fill(); });
    }
    // stopping_ is looked at only when a free block is taken, so the join waits for a block being
    // filled to be finished.
    ~ReadAhead() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // May return fewer bytes than asked, as one call does not cross a block: with 10 bytes left in
    // the block, a request for 100 gets 10.
    std::size_t read(char* buffer, std::size_t capacity) {
        if (!current_ || offset_ == current_->size) {
            std::unique_lock lock(mutex_);
            // The move leaves current_ null, so after the end each later call comes back here and
            // gets 0, or the same error, again.
            if (current_) {
                free_.push_back(std::move(current_));
                changed_.notify_all();
            }
            changed_.wait(lock, [this] { return !full_.empty() || ended_; });
            // ended_ alone is not the end: blocks queued before it are delivered first, and only
            // then is the error thrown.
            if (full_.empty()) {
                if (error_) std::rethrow_exception(error_);
                return 0;
            }
            current_ = std::move(full_.front());
            full_.pop_front();
            offset_ = 0;
        }
        const std::size_t n = std::min(capacity, current_->size - offset_);
        std::memcpy(buffer, current_->bytes.get() + offset_, n);
        offset_ += n;
        return n;
    }

  private:
    void fill() {
        try {
            for (;;) {
                std::unique_ptr<Block> block;
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [this] { return !free_.empty() || stopping_; });
                    if (stopping_) return;
                    block = std::move(free_.back());
                    free_.pop_back();
                }
                block->size = 0;
                // Fill the block, so that the parser sees large blocks even from a pipe.
                while (block->size < kBlock) {
                    const std::size_t got =
                        read_(block->bytes.get() + block->size, kBlock - block->size);
                    if (got == 0) break;
                    block->size += got;
                }
                // The loop above leaves a block short only when the source returned 0. An input of
                // exactly 2 MiB gives two full blocks, then an empty one that is not queued but
                // sets ended_.
                const bool last = block->size < kBlock;
                std::lock_guard lock(mutex_);
                if (block->size > 0) full_.push_back(std::move(block));
                if (last) {
                    ended_ = true;
                    changed_.notify_all();
                    return;
                }
                changed_.notify_all();
            }
        } catch (...) {
            std::lock_guard lock(mutex_);
            error_ = std::current_exception();
            ended_ = true;
            changed_.notify_all();
        }
    }

    ByteReader read_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Block>> free_;
    std::deque<std::unique_ptr<Block>> full_;
    // current_ and offset_ belong to the calling side; fill does not touch them, so read copies
    // without the lock.
    std::unique_ptr<Block> current_;
    std::size_t offset_ = 0;
    bool ended_ = false;
    bool stopping_ = false;
    std::exception_ptr error_;
    std::thread thread_;  // last: it starts once the rest is ready
};

}  // namespace

ByteReader readAhead(ByteReader read) {
    // Copies of the returned lambda share this object and its position; the last one destroyed
    // stops the thread.
    auto ahead = std::make_shared<ReadAhead>(std::move(read));
    return [ahead](char* buffer, std::size_t capacity) { return ahead->read(buffer, capacity); };
}

}  // namespace clusterscore
