/*
 * Gives its caller plain bytes whether or not the source is gzip-compressed. `decompressingReader`
 * reads ahead into the `Source` buffer and chooses by the first two bytes: `Inflater` takes the
 * peeked bytes as its first input, while `Passthrough` hands them out again before it reads on.
 * Both hold the `Source` by a shared pointer, which keeps it alive after that call returns, and
 * `rawEnded` stops raw reads once one has returned 0.
 */
#include "compressed_input.hpp"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace clusterscore {

namespace {

constexpr std::size_t kInputSize = std::size_t{1} << 18;
constexpr unsigned char kGzipMagic[2] = {0x1f, 0x8b};

struct Source {
    ByteReader raw;
    std::string path;
    std::unique_ptr<unsigned char[]> buffer = std::make_unique<unsigned char[]>(kInputSize);
    bool rawEnded = false;
    std::size_t peekedStart = 0;  // the peeked bytes not yet handed out, when passing through
    std::size_t peekedEnd = 0;

    // Reads more raw bytes into `buffer` at `offset`; returns how many (0 at the end).
    std::size_t fill(std::size_t offset) {
        if (rawEnded) return 0;
        const std::size_t got =
            raw(reinterpret_cast<char*>(buffer.get()) + offset, kInputSize - offset);
        if (got == 0) rawEnded = true;
        return got;
    }
};

// Hands out the bytes peeked at first, then reads straight from the source.
struct Passthrough {
    std::shared_ptr<Source> source;

    // A call that finds peeked bytes left returns only those, even when `capacity` has room for
    // more.
    std::size_t operator()(char* out, std::size_t capacity) {
        Source& s = *source;
        if (s.peekedStart < s.peekedEnd) {
            const std::size_t n = std::min(capacity, s.peekedEnd - s.peekedStart);
            std::memcpy(out, s.buffer.get() + s.peekedStart, n);
            s.peekedStart += n;
            return n;
        }
        if (source->rawEnded) return 0;
        const std::size_t got = source->raw(out, capacity);
        if (got == 0) source->rawEnded = true;
        return got;
    }
};

struct Inflater {
    std::shared_ptr<Source> source;
    std::unique_ptr<inflate_state> state = std::make_unique<inflate_state>();
    bool finished = false;

    Inflater(std::shared_ptr<Source> from, std::size_t peeked) : source(std::move(from)) {
        startMember();
        state->next_in = source->buffer.get();
        state->avail_in = static_cast<std::uint32_t>(peeked);
    }

    // Runs before the first member and again before each later one; both callers set `next_in` and
    // `avail_in` after it.
    void startMember() {
        isal_inflate_reset(state.get());
        state->crc_flag = ISAL_GZIP;  // parse the header, check the trailer's CRC and length
    }

    [[noreturn]] void fail() const {
        throw InputError(source->path + ": corrupt or truncated gzip data");
    }

    // Overwrites the buffer from its first byte, so it may run only when `avail_in` is 0, or
    // unread input would be lost.
    void refill() {
        state->next_in = source->buffer.get();
        state->avail_in = static_cast<std::uint32_t>(source->fill(0));
    }

    // Loops until there is output, because returning 0 means the end: a step that only consumed
    // input, or an empty member, goes round again.
    std::size_t operator()(char* out, std::size_t capacity) {
        if (finished || capacity == 0) return 0;
        // `avail_out` has 32 bits: without the clamp a capacity of 2^32 would become a room of 0.
        const auto room = static_cast<std::uint32_t>(std::min<std::size_t>(capacity, UINT32_MAX));
        state->next_out = reinterpret_cast<std::uint8_t*>(out);
        state->avail_out = room;
        for (;;) {
            if (state->avail_in == 0) refill();
            const std::uint32_t inBefore = state->avail_in;
            const std::uint32_t outBefore = state->avail_out;
            if (isal_inflate(state.get()) != ISAL_DECOMP_OK) fail();
            const std::size_t produced = room - state->avail_out;
            if (state->block_state == ISAL_BLOCK_FINISH) {
                // One member is complete. Whatever follows must be another member.
                if (state->avail_in == 0) refill();
                if (state->avail_in == 0) {
                    finished = true;
                    return produced;
                }
                // The bytes left over already belong to the next member, so their position is
                // carried across the reset.
                const std::uint8_t* next = state->next_in;
                const std::uint32_t left = state->avail_in;
                startMember();
                state->next_in = const_cast<std::uint8_t*>(next);
                state->avail_in = left;
                state->next_out = reinterpret_cast<std::uint8_t*>(out) + produced;
                state->avail_out = room - static_cast<std::uint32_t>(produced);
                if (produced > 0) return produced;
                continue;
            }
            if (produced > 0) return produced;
            // Nothing came out and nothing went in: the stream stops short of its end.
            const bool progressed = state->avail_in != inBefore || state->avail_out != outBefore;
            // A stream cut short fails here, after earlier calls have handed out what could still
            // be decompressed.
            if (!progressed && state->avail_in == 0 && source->rawEnded) fail();
            if (!progressed && state->avail_in != 0) fail();
        }
    }
};

}  // namespace

ByteReader decompressingReader(ByteReader raw, std::string path) {
    auto source = std::make_shared<Source>();
    source->raw = std::move(raw);
    source->path = std::move(path);
    std::size_t peeked = 0;
    // One read may give a single byte, so a second one may be needed to see both magic bytes.
    // After a first read of 1 byte the next is stored at offset 1, with room for 262143 more. A
    // source of 0 or 1 bytes passes through unchanged.
    while (peeked < 2) {
        const std::size_t got = source->fill(peeked);
        if (got == 0) break;
        peeked += got;
    }
    if (peeked >= 2 && source->buffer[0] == kGzipMagic[0] && source->buffer[1] == kGzipMagic[1]) {
        auto inflater = std::make_shared<Inflater>(std::move(source), peeked);
        return [inflater](char* out, std::size_t capacity) { return (*inflater)(out, capacity); };
    }
    source->peekedEnd = peeked;
    return Passthrough{std::move(source)};
}

}  // namespace clusterscore
