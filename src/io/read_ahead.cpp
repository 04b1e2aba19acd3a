#include "io/read_ahead.hpp"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "util/bounded_queue.hpp"
#include "util/joined_threads.hpp"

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
        free_.stop();
        full_.stop();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    std::size_t read(char* buffer, std::size_t capacity) {
        if (thread_.size() == 0) {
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
            if (current_) free_.push(current_);  // never waits: there is room for every block
            std::optional<std::unique_ptr<Block>> next = full_.pop();
            if (!next) {
                if (error_) std::rethrow_exception(error_);  // set before the queue closed
                return 0;
            }
            current_ = std::move(*next);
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
        for (std::size_t i = 0; i < kBlocksAhead; ++i) {
            auto block = std::make_unique<Block>();
            free_.push(block);
        }
        try {
            thread_.start([this] { fill(); });
        } catch (const ThreadStartError&) {
            free_.drain();
            inlineLeft_ = std::numeric_limits<std::size_t>::max();
            return false;
        }
        return true;
    }

    void fill() {
        std::unique_ptr<Block> block;  // the one being filled
        try {
            for (;;) {
                std::optional<std::unique_ptr<Block>> next = free_.pop();
                if (!next) return;  // stopped
                block = std::move(*next);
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
                if (block->size > 0 && !full_.push(block)) return;  // stopped
                if (last) {
                    full_.close();
                    return;
                }
            }
        } catch (...) {
            // The bytes read before the error come first.
            error_ = std::current_exception();
            if (block && block->size > 0) full_.push(block);
            full_.close();
        }
    }

    ByteReader read_;
    std::size_t inlineLeft_;                  // bytes still to be read without the thread
    bool inlineEnded_ = false;                // the source ended before the thread was needed
    std::size_t nextCapacity_ = kFirstBlock;  // of the next block the thread fills
    // Blocks go round: free to the thread, filled back to the reader.
    BoundedQueue<std::unique_ptr<Block>> free_{kBlocksAhead};
    BoundedQueue<std::unique_ptr<Block>> full_{kBlocksAhead};
    std::unique_ptr<Block> current_;
    std::size_t offset_ = 0;
    std::exception_ptr error_;  // of the source, set before `full_` closes
    JoinedThreads thread_;      // last: it starts once the rest is ready, and is joined first
};

}  // namespace

ByteReader readAhead(ByteReader read, std::size_t inlineUpTo) {
    auto ahead = std::make_shared<ReadAhead>(std::move(read), inlineUpTo);
    return [ahead](char* buffer, std::size_t capacity) { return ahead->read(buffer, capacity); };
}

}  // namespace clusterscore
