// Blocks of memory that are given back to the system the moment they are freed.
//
// `PageBlock<T>` owns `size` elements of a trivially copyable T whose initial contents are
// unspecified, callers writing before they read, in an anonymous mapping of its own made of
// ordinary 4 KiB pages: only the pages written ever become memory, and destroying the block
// unmaps it, so that all of it is free again at once. That suits data held in many blocks
// that fill side by side and are freed one by one while other memory grows: blocks freed to the
// ordinary allocator mostly stay with the process, and a huge page would be taken whole for a
// block barely begun. In an AddressSanitizer build the block comes from the ordinary allocator,
// so that overflows are still caught. Throws std::bad_alloc when memory is exhausted.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace clusterscore {

void* mapPages(std::size_t bytes);
void unmapPages(void* memory, std::size_t bytes) noexcept;

template <typename T>
class PageBlock {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    PageBlock() = default;
    explicit PageBlock(std::size_t size)
        : data_(static_cast<T*>(mapPages(size * sizeof(T)))), size_(size) {}
    PageBlock(PageBlock&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    PageBlock& operator=(PageBlock&& other) noexcept {
        if (this != &other) {
            unmapPages(data_, size_ * sizeof(T));
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    PageBlock(const PageBlock&) = delete;
    PageBlock& operator=(const PageBlock&) = delete;
    ~PageBlock() { unmapPages(data_, size_ * sizeof(T)); }

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

  private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace clusterscore
