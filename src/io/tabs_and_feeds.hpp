// The tabs and line feeds of a run of bytes, found in one pass, for splitting table lines into
// fields without a search for the line's end and another for its tabs.
//
// `TabsAndFeeds(bytes).next()` gives the offset of the next tab or line feed in `bytes`, one
// after the other in order, and `bytes.size()` once none is left. It looks at 64 bytes at a
// time: `tabsAndFeeds64(p)` has bit i set when p[i] is a tab or a line feed, with SSE2 where the
// target has it and `tabsAndFeedsPortable` (any count of bytes up to 64) elsewhere, which gives
// the same bits: eight bytes a word on little-endian targets, a byte at a time on others. No
// byte past the end of `bytes` is read.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace clusterscore {

namespace tabs_and_feeds_detail {

inline std::uint64_t byteLoop(const char* p, std::size_t count) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const bool tabOrFeed = p[i] == '\t' || p[i] == '\n';
        bits |= static_cast<std::uint64_t>(tabOrFeed) << i;
    }
    return bits;
}

// Eight bytes at a time in a 64-bit word: the top bit of each byte that is zero after the xor
// with a tab or a line feed (exact: no carry crosses a byte), then those eight bits gathered
// into the low byte by one multiplication, whose partial products never meet.
inline std::uint64_t wordOf(const char* p) {
    constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    const auto zeros = [&](std::uint64_t x) { return ~(((x & kLow7) + kLow7) | x) & ~kLow7; };
    const std::uint64_t found = zeros(word ^ ('\t' * kOnes)) | zeros(word ^ ('\n' * kOnes));
    return ((found >> 7) * 0x0102040810204080ULL) >> 56;
}

}  // namespace tabs_and_feeds_detail

inline std::uint64_t tabsAndFeedsPortable(const char* p, std::size_t count) {
    using namespace tabs_and_feeds_detail;
    if constexpr (std::endian::native != std::endian::little) return byteLoop(p, count);
    std::uint64_t bits = 0;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8)
        bits |= wordOf(p + i) << i;
    if (i < count) bits |= byteLoop(p + i, count - i) << i;
    return bits;
}

inline std::uint64_t tabsAndFeeds64(const char* p) {
#if defined(__SSE2__)
    const __m128i tabs = _mm_set1_epi8('\t');
    const __m128i feeds = _mm_set1_epi8('\n');
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const __m128i found =
            _mm_or_si128(_mm_cmpeq_epi8(bytes, tabs), _mm_cmpeq_epi8(bytes, feeds));
        bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(found)))
                << (16 * i);
    }
    return bits;
#else
    return tabsAndFeedsPortable(p, 64);
#endif
}

class TabsAndFeeds {
  public:
    explicit TabsAndFeeds(std::string_view bytes) : bytes_(bytes) { load(); }

    std::size_t next() {
        while (bits_ == 0) {
            window_ += 64;
            if (window_ >= bytes_.size()) return bytes_.size();
            load();
        }
        const std::size_t at = window_ + static_cast<std::size_t>(__builtin_ctzll(bits_));
        bits_ &= bits_ - 1;
        return at;
    }

  private:
    void load() {
        const std::size_t left = bytes_.size() - window_;
        bits_ = left >= 64 ? tabsAndFeeds64(bytes_.data() + window_)
                           : tabsAndFeedsPortable(bytes_.data() + window_, left);
    }

    std::string_view bytes_;
    std::size_t window_ = 0;  // the offset of the 64 bytes that `bits_` covers
    std::uint64_t bits_ = 0;  // their tabs and feeds not yet given
};

}  // namespace clusterscore
