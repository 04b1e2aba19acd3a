// The inflater on zlib, for machines without isa-l.
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

#include "io/inflater.hpp"

namespace clusterscore {

struct Inflater::State {
    z_stream zlib{};
    ~State() { inflateEnd(&zlib); }
};

Inflater::Inflater() : state_(std::make_unique<State>()) {
    // 16 + MAX_WBITS: a gzip header and trailer, no raw or zlib-wrapped stream.
    if (inflateInit2(&state_->zlib, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
}

Inflater::~Inflater() = default;

void Inflater::startMember() {
    inflateReset(&state_->zlib);
}

Inflater::Status Inflater::inflate(InflateBuffers& buffers) {
    z_stream& s = state_->zlib;
    const auto inSize = static_cast<uInt>(std::min<std::size_t>(buffers.inSize, UINT_MAX));
    const auto outSize = static_cast<uInt>(std::min<std::size_t>(buffers.outSize, UINT_MAX));
    s.next_in = const_cast<Bytef*>(buffers.in);
    s.avail_in = inSize;
    s.next_out = buffers.out;
    s.avail_out = outSize;
    const int result = ::inflate(&s, Z_NO_FLUSH);
    buffers.in += inSize - s.avail_in;
    buffers.inSize -= inSize - s.avail_in;
    buffers.out += outSize - s.avail_out;
    buffers.outSize -= outSize - s.avail_out;
    switch (result) {
        case Z_STREAM_END:
            return Status::memberEnd;
        case Z_OK:
        case Z_BUF_ERROR:  // no room or no input to go on with: the caller sees no progress
            return Status::progress;
        case Z_MEM_ERROR:
            throw std::bad_alloc();
        default:
            return Status::corrupt;
    }
}

}  // namespace clusterscore
