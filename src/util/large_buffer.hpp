// Uninitialised arrays for the large, short-lived tables of a run.
//
// `LargeArray<T>` owns `size` elements of a trivially copyable T whose initial contents are
// unspecified: callers write before they read. Large arrays are backed by anonymous memory mapped
// for the purpose and marked for transparent huge pages, which makes the first touch of each
// byte (and every later access) cheaper than with 4 KiB pages; small ones, and every array in an
// AddressSanitizer build, come from the ordinary allocator so that overflows are still caught.
// A released mapping is kept (up to 1 GiB in all) and handed out again for the next array of
// the same size: the second file's reader then takes over the first's slabs, whose pages the
// kernel need not find, zero and fault in again. Every array of a page or more starts on a page
// boundary, which makes it a fast target for read(2): the kernel copies into a page-aligned
// buffer several times faster than into one a few bytes past a boundary; a smaller one starts
// on a 64-byte cache line. Throws std::bad_alloc when memory is exhausted.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace clusterscore {

// Raw storage of `bytes` bytes; see above.
void* allocateLarge(std::size_t bytes);
void releaseLarge(void* memory, std::size_t bytes) noexcept;

template <typename T>
class LargeArray {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    LargeArray() = default;
    explicit LargeArray(std::size_t size)
        : data_(static_cast<T*>(allocateLarge(size * sizeof(T)))), size_(size) {}
    LargeArray(LargeArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    LargeArray& operator=(LargeArray&& other) noexcept {
        if (this != &other) {
            releaseLarge(data_, size_ * sizeof(T));
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    LargeArray(const LargeArray&) = delete;
    LargeArray& operator=(const LargeArray&) = delete;
    ~LargeArray() { releaseLarge(data_, size_ * sizeof(T)); }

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
