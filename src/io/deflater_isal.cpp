// The deflater on isa-l's igzip.
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>

#include "io/deflater.hpp"

namespace clusterscore {

// Feeds `data` to the library in pieces and grows `out` as the compressed bytes come. On a throw,
// `out` keeps the enlarged size that the resizes gave it.
void appendGzipMember(std::string_view data, std::string& out) {
    isal_zstream stream;
    isal_deflate_init(&stream);
    stream.gzip_flag = IGZIP_GZIP;
    stream.level = 1;
    // Level 1 works in memory that the caller supplies, so this buffer must live until the last
    // isal_deflate call.
    const auto levelBuffer = std::make_unique<std::uint8_t[]>(ISAL_DEF_LVL1_DEFAULT);
    stream.level_buf = levelBuffer.get();
    stream.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
    stream.flush = NO_FLUSH;
    const std::size_t start = out.size();
    std::size_t written = 0;
    // Room for incompressible data and the member's header and trailer at the first try.
    out.resize(start + data.size() + data.size() / 64 + 1024);
    const auto* in = reinterpret_cast<const std::uint8_t*>(data.data());
    std::size_t left = data.size();
    while (true) {
        // avail_in is 32 bits wide, so 3000000000 bytes go in as a piece of 2147483647 and one of
        // 852516353.
        const auto take = static_cast<std::uint32_t>(std::min<std::size_t>(left, UINT_MAX / 2));
        stream.next_in = const_cast<std::uint8_t*>(in);
        stream.avail_in = take;
        // Empty `data` makes the first piece the last one too, so it still gives a complete
        // member.
        stream.end_of_stream = take == left ? 1 : 0;
        do {
            if (out.size() - start - written < 64 * 1024) out.resize(out.size() * 2);
            const std::size_t room =
                std::min<std::size_t>(out.size() - start - written, UINT_MAX / 2);
            // Taken anew on each pass, since a resize may move the string's storage.
            stream.next_out = reinterpret_cast<std::uint8_t*>(out.data() + start + written);
            stream.avail_out = static_cast<std::uint32_t>(room);
            if (isal_deflate(&stream) != COMP_OK)
                throw std::runtime_error("gzip compression failed");
            // What this call produced; the loop goes on until the piece is used up and, for the
            // last piece, until the trailer is out.
            written += room - stream.avail_out;
        } while (stream.avail_in > 0 ||
                 (stream.end_of_stream && stream.internal_state.state != ZSTATE_END));
        in += take;
        left -= take;
        if (left == 0) break;
    }
    out.resize(start + written);
}

}  // namespace clusterscore
