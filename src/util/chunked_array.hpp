// An array that grows a block at a time and never moves what it holds.
//
// `ChunkedArray<T>` appends into blocks of 2^18 elements, so growing costs no copy and never
// holds the array twice, as doubling a std::vector would at its last growth; `release` frees
// the blocks before index `end`, so that a caller copying the array elsewhere holds little of it
// twice. The first block starts at 2^10 elements and doubles until it is full-sized, so that a
// small array costs a small allocation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace clusterscore {

template <typename T>
class ChunkedArray {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    static constexpr std::size_t kShift = 18;
    static constexpr std::size_t kBlock = std::size_t{1} << kShift;

    void push_back(T value) {
        if (size_ == capacity_) grow();
        blocks_.back()[size_ & (kBlock - 1)] = value;
        ++size_;
    }
    T operator[](std::uint64_t i) const { return blocks_[i >> kShift][i & (kBlock - 1)]; }
    std::uint64_t size() const { return size_; }
    // Frees the blocks that lie wholly before `end`; they must not be read again.
    void release(std::uint64_t end) {
        for (std::uint64_t b = 0; b < (end >> kShift) && b < blocks_.size(); ++b)
            blocks_[b].reset();
    }

  private:
    static constexpr std::size_t kFirst = std::size_t{1} << 10;

    void grow() {
        if (capacity_ >= kBlock) {
            blocks_.push_back(std::make_unique_for_overwrite<T[]>(kBlock));
            capacity_ += kBlock;
            return;
        }
        const std::size_t larger = capacity_ == 0 ? kFirst : 2 * capacity_;
        auto first = std::make_unique_for_overwrite<T[]>(larger);
        if (capacity_ > 0) std::copy_n(blocks_[0].get(), size_, first.get());
        if (blocks_.empty()) blocks_.emplace_back();
        blocks_[0] = std::move(first);
        capacity_ = larger;
    }

    std::vector<std::unique_ptr<T[]>> blocks_;
    std::uint64_t size_ = 0;
    std::uint64_t capacity_ = 0;
};

}  // namespace clusterscore
