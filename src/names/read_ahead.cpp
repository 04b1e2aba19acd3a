#include "names/read_ahead.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "util/thread_start.hpp"

namespace clusterscore {

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;
constexpr std::size_t kBlocksAhead = 4;

// The first block filled holds kFirstBlock bytes, each next one twice the one before, up to
// kBlock: a short input gets a short block.
constexpr std::size_t kFirstBlock = std::size_t{1} << 14;

struct Block {
    std::unique_ptr<char[]> bytes;  // not zeroed: the source overwrites what is used
    std::size_t capacity = 0;
    std::size_t size = 0;
};

class ReadAhead {
  public:
    ReadAhead(ByteReader read, std::size_t inlineUpTo)
        : read_(std::move(read)), inlineLeft_(inlineUpTo) {}
    ~ReadAhead() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    std::size_t read(char* buffer, std::size_t capacity) {
        if (!thread_.joinable()) {
            // The first bytes come straight from the source: a small input is read without a
            // thread, and a large one starts it once they are passed.
            if (inlineLeft_ > 0 && !inlineEnded_) {
                const std::size_t got = read_(buffer, std::min(capacity, inlineLeft_));
                if (got == 0) inlineEnded_ = true;
                inlineLeft_ -= got;
                return got;
            }
            if (inlineEnded_) return 0;
            if (!start()) return read(buffer, capacity);
        }
        if (!current_ || offset_ == current_->size) {
            std::unique_lock lock(mutex_);
            if (current_) {
                free_.push_back(std::move(current_));
                changed_.notify_all();
            }
            changed_.wait(lock, [this] { return !full_.empty() || ended_; });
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
    // False when no thread can be had: the caller's thread then reads every byte, as it read
    // the first ones.
    bool start() {
        for (std::size_t i = 0; i < kBlocksAhead; ++i)
            free_.push_back(std::make_unique<Block>());
        try {
            thread_ = startThread([this] { fill(); });
        } catch (const ThreadStartError&) {
            free_.clear();
            inlineLeft_ = std::numeric_limits<std::size_t>::max();
            return false;
        }
        return true;
    }

    void fill() {
        std::unique_ptr<Block> block;  // the one being filled
        try {
            for (;;) {
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [this] { return !free_.empty() || stopping_; });
                    if (stopping_) return;
                    block = std::move(free_.back());
                    free_.pop_back();
                }
                if (block->capacity < nextCapacity_) {
                    block->bytes = std::make_unique_for_overwrite<char[]>(nextCapacity_);
                    block->capacity = nextCapacity_;
                }
                nextCapacity_ = std::min(kBlock, 2 * nextCapacity_);
                block->size = 0;
                // Fill the block, so that the parser sees large blocks even from a pipe.
                while (block->size < block->capacity) {
                    const std::size_t got =
                        read_(block->bytes.get() + block->size, block->capacity - block->size);
                    if (got == 0) break;
                    block->size += got;
                }
                const bool last = block->size < block->capacity;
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
            // The bytes read before the error come first.
            if (block && block->size > 0) full_.push_back(std::move(block));
            error_ = std::current_exception();
            ended_ = true;
            changed_.notify_all();
        }
    }

    ByteReader read_;
    std::size_t inlineLeft_;                  // bytes still to be read without the thread
    bool inlineEnded_ = false;                // the source ended before the thread was needed
    std::size_t nextCapacity_ = kFirstBlock;  // of the next block the thread fills
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Block>> free_;
    std::deque<std::unique_ptr<Block>> full_;
    std::unique_ptr<Block> current_;
    std::size_t offset_ = 0;
    bool ended_ = false;
    bool stopping_ = false;
    std::exception_ptr error_;
    std::thread thread_;  // last: it starts once the rest is ready
};

}  // namespace

ByteReader readAhead(ByteReader read, std::size_t inlineUpTo) {
    auto ahead = std::make_shared<ReadAhead>(std::move(read), inlineUpTo);
    return [ahead](char* buffer, std::size_t capacity) { return ahead->read(buffer, capacity); };
}

}  // namespace clusterscore
