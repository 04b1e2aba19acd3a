// Uninitialised arrays for the large, short-lived tables of a run.
//
// `LargeArray<T>` owns `size` elements of a trivially copyable T whose initial contents are
// unspecified, callers writing before they read, or zero for `LargeArray<T>::zeroed(size)`. Large
// arrays are backed by anonymous memory mapped for the purpose and marked for transparent huge
// pages, which makes the first touch of each byte (and every later access) cheaper than with 4 KiB
// pages; small ones, and every array in an AddressSanitizer build, come from the ordinary allocator
// so that overflows are still caught. A released mapping is kept (up to 1 GiB in all) and handed
// out again for the next array of the same size: the second file's reader then takes over the
// first's slabs, whose pages the kernel need not find, zero and fault in again. Every array of a
// page or more starts on a page boundary, which makes it a fast target for read(2): the kernel
// copies into a page-aligned buffer several times faster than into one a few bytes past a boundary;
// a smaller one starts on a 64-byte cache line. Throws std::bad_alloc when memory is exhausted.
// `LargeVector<T>` is a std::vector on the same storage, for tables that grow; its allocator
// gives what it frees back at once instead of keeping it.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace clusterscore {

// Raw storage of `bytes` bytes; see above. Zeroed ones cost no pass over a fresh mapping, whose
// pages the kernel zeroes as they are first touched.
void* allocateLarge(std::size_t bytes);
void* allocateLarge(std::size_t bytes, bool zeroed);
void releaseLarge(void* memory, std::size_t bytes) noexcept;
// Gives the storage back at once instead of keeping it for the next array of its size: for an
// array that a larger one replaces, as a growing table's, whose size will not come again.
void discardLarge(void* memory, std::size_t bytes) noexcept;

template <typename T>
class LargeArray {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    LargeArray() = default;
    explicit LargeArray(std::size_t size)
        : data_(static_cast<T*>(allocateLarge(size * sizeof(T)))), size_(size) {}
    // `size` elements whose bytes are all zero.
    static LargeArray zeroed(std::size_t size) { return LargeArray(size, true); }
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

    // Frees the elements now, not keeping their memory for another array; leaves it empty.
    void discard() noexcept {
        discardLarge(std::exchange(data_, nullptr), std::exchange(size_, 0) * sizeof(T));
    }

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

  private:
    LargeArray(std::size_t size, bool zeroed)
        : data_(static_cast<T*>(allocateLarge(size * sizeof(T), zeroed))), size_(size) {}

    T* data_ = nullptr;
    std::size_t size_ = 0;
};

// An allocator of the same storage for standard containers, so that a vector of a few
// megabytes or more is on huge pages too. What it frees is given back at once (`discardLarge`):
// the sizes that a vector grows through do not come again.
template <typename T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <typename U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}
    T* allocate(std::size_t size) {
        if (size > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(allocateLarge(size * sizeof(T)));
    }
    void deallocate(T* memory, std::size_t size) noexcept {
        discardLarge(memory, size * sizeof(T));
    }
    friend bool operator==(const LargeAllocator&, const LargeAllocator&) { return true; }
};

template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace clusterscore
