// The tabs and line feeds of a run of bytes, found in one pass, for splitting table lines into
// fields without a search for the line's end and another for its tabs.
//
// `TabsAndFeeds(bytes).next()` gives the offset of the next tab or line feed in `bytes`, one
// after the other in order, and `bytes.size()` once none is left. It looks at 64 bytes at a
// time (util/byte_pair_mask.hpp), and reads no byte past the end of `bytes`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/byte_pair_mask.hpp"

namespace clusterscore {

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
        bits_ = left >= 64 ? bytePairMask64<'\t', '\n'>(bytes_.data() + window_)
                           : bytePairMaskPortable<'\t', '\n'>(bytes_.data() + window_, left);
    }

    std::string_view bytes_;
    std::size_t window_ = 0;  // the offset of the 64 bytes that `bits_` covers
    std::uint64_t bits_ = 0;  // their tabs and feeds not yet given
};

}  // namespace clusterscore
