// Writing whole 64-byte cache lines past the caches.
//
// `streamLine(to, from)` copies the 64 bytes at `from` to `to`, which must be 64-byte aligned,
// with non-temporal stores where the target has them (SSE2, so every x86-64): the line goes to
// memory without first being read into the cache, and does not push out what the cache holds.
// That pays for data written once and read much later, such as the entries a reader files
// into hundreds of buckets. `streamFence()` orders the streamed stores before any later store;
// call it once the lines are written, before handing them on.
#pragma once

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace clusterscore {

inline void streamLine(void* to, const void* from) {
#if defined(__SSE2__)
    const auto* source = static_cast<const __m128i*>(from);
    auto* target = static_cast<__m128i*>(to);
    for (int i = 0; i < 4; ++i)
        _mm_stream_si128(target + i, _mm_loadu_si128(source + i));
#else
    std::memcpy(to, from, 64);
#endif
}

inline void streamFence() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

}  // namespace clusterscore
