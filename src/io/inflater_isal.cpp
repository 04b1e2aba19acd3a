// The inflater on isa-l's igzip, about twice as fast as zlib.
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <climits>

#include "io/inflater.hpp"

namespace clusterscore {

struct Inflater::State {
    inflate_state isal;
};

// make_unique value-initialises the state, so the library's struct starts zeroed before the reset.
Inflater::Inflater() : state_(std::make_unique<State>()) {
    startMember();
}

// Defined here, where State is complete, because unique_ptr needs the full type to delete it.
Inflater::~Inflater() = default;

void Inflater::startMember() {
    isal_inflate_reset(&state_->isal);
    state_->isal.crc_flag = ISAL_GZIP;  // parse the header, check the trailer's CRC and length
}

Inflater::Status Inflater::inflate(InflateBuffers& buffers) {
    inflate_state& s = state_->isal;
    // The library counts in 32 bits; whatever lies beyond the limit stays in `buffers` for the
    // caller's next call.
    const auto inSize = static_cast<std::uint32_t>(std::min<std::size_t>(buffers.inSize, UINT_MAX));
    const auto outSize =
        static_cast<std::uint32_t>(std::min<std::size_t>(buffers.outSize, UINT_MAX));
    s.next_in = const_cast<std::uint8_t*>(buffers.in);
    s.avail_in = inSize;
    s.next_out = buffers.out;
    s.avail_out = outSize;
    const int result = isal_inflate(&s);
    // The library leaves in avail_in what it did not use: of 1000 bytes with 400 left, `in` moves
    // on by 600. This is done before the result is looked at, so `buffers` is up to date for every
    // status.
    buffers.in += inSize - s.avail_in;
    buffers.inSize -= inSize - s.avail_in;
    buffers.out += outSize - s.avail_out;
    buffers.outSize -= outSize - s.avail_out;
    if (result != ISAL_DECOMP_OK) return Status::corrupt;
    // Progress may also mean that nothing moved, which the caller sees from the unchanged sizes.
    return s.block_state == ISAL_BLOCK_FINISH ? Status::memberEnd : Status::progress;
}

}  // namespace clusterscore
