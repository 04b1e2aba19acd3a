// Text that must be UTF-8 (JSON, HTML) made from bytes that may not be.
//
// `utf8SequenceLength` says how long the well-formed UTF-8 character at `at` is (1 to 4), or 0
// when the byte there does not start one: a stray continuation byte, a lead byte cut short or
// followed by the wrong bytes, an overlong form, a surrogate (U+D800 to U+DFFF) or a code point
// past U+10FFFF. `asUtf8Text` keeps every well-formed character and reads every other byte on
// its own as the character of the same number, as Latin-1 would (0xff becomes U+00FF, "ÿ"), so
// that valid UTF-8 passes unchanged and no byte is lost or merged with its neighbours.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace clusterscore {

std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

// Appends the UTF-8 form of the Latin-1 character `byte` (U+0000 to U+00FF).
void appendLatin1(std::string& out, unsigned char byte);

std::string asUtf8Text(std::string_view bytes);

}  // namespace clusterscore
