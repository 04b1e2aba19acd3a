// Whether this build runs under AddressSanitizer, which must see every allocation: code that
// maps memory itself allocates through the ordinary allocator there instead.
#pragma once

namespace clusterscore {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitized = true;
#else
inline constexpr bool kAddressSanitized = false;
#endif
#else
inline constexpr bool kAddressSanitized = false;
#endif

}  // namespace clusterscore
