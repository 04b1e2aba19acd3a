#include "io/gzip.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "io/file_error.hpp"
#include "io/inflater.hpp"

namespace clusterscore {

namespace {

constexpr std::size_t kInputSize = std::size_t{1} << 18;
// The kernel copies into a page-aligned buffer several times faster than into one that is not.
constexpr std::size_t kPageSize = 4096;
constexpr unsigned char kGzipMagic[2] = {0x1f, 0x8b};

struct FreeBuffer {
    void operator()(unsigned char* buffer) const { std::free(buffer); }
};

std::unique_ptr<unsigned char[], FreeBuffer> pageAlignedBuffer(std::size_t size) {
    auto* buffer = static_cast<unsigned char*>(std::aligned_alloc(kPageSize, size));
    if (buffer == nullptr) throw std::bad_alloc();
    return std::unique_ptr<unsigned char[], FreeBuffer>(buffer);
}

struct Source {
    ByteReader raw;
    std::string path;
    std::unique_ptr<unsigned char[], FreeBuffer> buffer = pageAlignedBuffer(kInputSize);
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

    std::size_t operator()(char* out, std::size_t capacity) {
        Source& s = *source;
        if (s.peekedStart < s.peekedEnd) {
            const std::size_t n = std::min(capacity, s.peekedEnd - s.peekedStart);
            std::memcpy(out, s.buffer.get() + s.peekedStart, n);
            s.peekedStart += n;
            return n;
        }
        if (s.rawEnded) return 0;
        const std::size_t got = s.raw(out, capacity);
        if (got == 0) s.rawEnded = true;
        return got;
    }
};

// Inflates member after member until the source ends just after one.
struct Decompressor {
    std::shared_ptr<Source> source;
    Inflater inflater;
    const std::uint8_t* in;
    std::size_t inSize;
    bool finished = false;

    Decompressor(std::shared_ptr<Source> from, std::size_t peeked)
        : source(std::move(from)), in(source->buffer.get()), inSize(peeked) {}

    [[noreturn]] void fail() const {
        throw InputError(source->path, "corrupt or truncated gzip data");
    }

    void refill() {
        in = source->buffer.get();
        inSize = source->fill(0);
    }

    std::size_t operator()(char* out, std::size_t capacity) {
        if (finished || capacity == 0) return 0;
        InflateBuffers buffers{in, inSize, reinterpret_cast<std::uint8_t*>(out), capacity};
        for (;;) {
            if (buffers.inSize == 0) {
                refill();
                buffers.in = in;
                buffers.inSize = inSize;
            }
            const std::size_t inBefore = buffers.inSize;
            const std::size_t outBefore = buffers.outSize;
            const Inflater::Status status = inflater.inflate(buffers);
            in = buffers.in;
            inSize = buffers.inSize;
            if (status == Inflater::Status::corrupt) fail();
            const std::size_t produced = capacity - buffers.outSize;
            if (status == Inflater::Status::memberEnd) {
                // One member is complete. Whatever follows must be another member.
                if (inSize == 0) refill();
                if (inSize == 0) {
                    finished = true;
                    return produced;
                }
                buffers.in = in;
                buffers.inSize = inSize;
                inflater.startMember();
                if (produced > 0) return produced;
                continue;
            }
            if (produced > 0) return produced;
            // Nothing came out and nothing went in: the stream stops short of its end.
            const bool progressed = buffers.inSize != inBefore || buffers.outSize != outBefore;
            if (!progressed && (buffers.inSize != 0 || source->rawEnded)) fail();
        }
    }
};

}  // namespace

ByteReader decompressingReader(ByteReader raw, std::string path) {
    auto source = std::make_shared<Source>();
    source->raw = std::move(raw);
    source->path = std::move(path);
    std::size_t peeked = 0;
    while (peeked < 2) {
        const std::size_t got = source->fill(peeked);
        if (got == 0) break;
        peeked += got;
    }
    if (peeked >= 2 && source->buffer[0] == kGzipMagic[0] && source->buffer[1] == kGzipMagic[1]) {
        auto decompressor = std::make_shared<Decompressor>(std::move(source), peeked);
        return [decompressor](char* out, std::size_t capacity) {
            return (*decompressor)(out, capacity);
        };
    }
    source->peekedEnd = peeked;
    return Passthrough{std::move(source)};
}

}  // namespace clusterscore
