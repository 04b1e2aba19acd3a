// The deflater on zlib.
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "io/deflater.hpp"

namespace clusterscore {

// Appends after what `out` already holds: `start` marks the old end and `written` counts this
// member's bytes, so the final resize can cut off the unused room.
void appendGzipMember(std::string_view data, std::string& out) {
    z_stream stream{};
    // 15 + 16: the largest window, in a gzip member.
    if (deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip compression could not start");
    const std::size_t start = out.size();
    std::size_t written = 0;
    out.resize(start + deflateBound(&stream, static_cast<uLong>(
                                                 std::min<std::size_t>(data.size(), ULONG_MAX))));
    // Set only once: deflate advances next_in itself, and each pass renews just avail_in.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    std::size_t left = data.size();
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        const auto take = static_cast<uInt>(std::min<std::size_t>(left, UINT_MAX / 2));
        stream.avail_in = take;
        // deflateBound may give less than 64 KiB for small data, in which case this enlarges `out`
        // before the first call.
        if (out.size() - start - written < 64 * 1024) out.resize(out.size() * 2 + 64 * 1024);
        const std::size_t room = std::min<std::size_t>(out.size() - start - written, UINT_MAX / 2);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + start + written);
        stream.avail_out = static_cast<uInt>(room);
        // Once everything left fits in one piece, Z_FINISH is passed on each further call, even
        // with no input remaining, until the trailer is written and Z_STREAM_END ends the loop.
        result = deflate(&stream, take == left ? Z_FINISH : Z_NO_FLUSH);
        if (result == Z_STREAM_ERROR) {
            deflateEnd(&stream);
            throw std::runtime_error("gzip compression failed");
        }
        written += room - stream.avail_out;
        // Input that deflate did not take stays in `left` and is offered again.
        left -= take - stream.avail_in;
    }
    deflateEnd(&stream);
    out.resize(start + written);
}

}  // namespace clusterscore
