// The general conversion of one token to a read identifier, as `std::stoi` converts it.
//
// Leading white space (space, tab, line feed, vertical tab, form feed, carriage return) is
// skipped, then one optional sign and the decimal digits; the conversion stops at the first
// byte that is not a digit, and the rest of the token is ignored. A token with no digit, or
// whose value lies outside the signed 32-bit range however many digits it has, does not
// convert. The value's 32 bits are the unsigned read identifier (-1 is 4294967295).
//
// `TokenScanner` takes the token piece by piece, so that a token may span any number of reads
// and costs fixed memory whatever its length; it keeps only the token's first bytes, for the
// message about a bad one (`describeBadToken`), and what followed the digits of a good one
// (`ignoredAfterDigits`), which the conversion drops but a user may want to hear of.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "reader/identifier_range.hpp"
#include "reader/separator_scan.hpp"

namespace clusterscore {

enum class TokenStatus { ok, noDigits, outOfRange };

struct TokenValue {
    TokenStatus status;
    std::uint32_t read;  // valid when status is ok
};

struct TokenScanner {
    static constexpr std::size_t kPreviewLimit = 48;  // bytes of a bad token shown in a message

    enum class Phase { leading, afterSign, digits, rest };
    Phase phase = Phase::leading;
    bool negative = false;
    bool sawDigit = false;
    std::uint64_t magnitude = 0;  // stops growing once past the range
    std::string preview;
    bool previewCut = false;
    std::uint64_t length = 0;      // bytes of the token fed so far
    std::uint64_t digitsEnd = 0;   // offset of the first byte after the digits, once known
    char firstAfterDigits = '\0';  // that byte

    void reset() {
        phase = Phase::leading;
        negative = sawDigit = previewCut = false;
        magnitude = 0;
        preview.clear();
        length = digitsEnd = 0;
        firstAfterDigits = '\0';
    }

    // Consumes token bytes from `p` up to the first separator or `end`; returns where it stopped.
    const char* feed(const char* p, const char* end) {
        const char* stop = p;
        while (stop != end && !isSeparator(*stop))
            ++stop;
        keepPreview(p, stop);
        for (; p != stop && phase != Phase::rest; ++p) {
            step(*p);
            ++length;
        }
        length += static_cast<std::uint64_t>(stop - p);
        return stop;
    }

    void step(char c) {
        switch (phase) {
            case Phase::leading:
                if (isLeadingSpace(c)) return;
                if (c == '+' || c == '-') {
                    negative = c == '-';
                    phase = Phase::afterSign;
                    return;
                }
                [[fallthrough]];
            case Phase::afterSign:
            case Phase::digits:
                if (!isDigit(c)) {
                    phase = Phase::rest;
                    if (sawDigit) {
                        digitsEnd = length;
                        firstAfterDigits = c;
                    }
                    return;
                }
                sawDigit = true;
                phase = Phase::digits;
                if (magnitude <= kMostNegative) magnitude = magnitude * 10 + (c - '0');
                return;
            case Phase::rest:
                return;
        }
    }

    // True once the token is known to be bad and enough of it is kept to say so; the rest of a
    // long bad token need not be read.
    bool failedForGood() const {
        const bool hopeless = (phase == Phase::rest && !sawDigit) || magnitude > kMostNegative;
        return hopeless && previewCut;
    }

    // Bytes that followed the digits of a token that converted, and that the conversion ignored
    // (the "abc" of "12abc", the tab and "A" of "0<TAB>A"); 0 for a token that is all number.
    std::uint64_t ignoredAfterDigits() const {
        return sawDigit && phase == Phase::rest ? length - digitsEnd : 0;
    }

    TokenValue result() const {
        if (!sawDigit) return {TokenStatus::noDigits, 0};
        if (magnitude > (negative ? kMostNegative : kMostPositive)) {
            return {TokenStatus::outOfRange, 0};
        }
        const auto low = static_cast<std::uint32_t>(magnitude);
        return {TokenStatus::ok, negative ? 0u - low : low};
    }

  private:
    static constexpr bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

    // The white space that the conversion skips before the number (space and line feed never
    // reach it inside a token, but they are white space all the same).
    static constexpr bool isLeadingSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    void keepPreview(const char* p, const char* stop) {
        const std::size_t room = kPreviewLimit + 1 - std::min(preview.size(), kPreviewLimit + 1);
        const std::size_t take = std::min(room, static_cast<std::size_t>(stop - p));
        preview.append(p, take);
        if (preview.size() > kPreviewLimit) {
            preview.resize(kPreviewLimit);
            previewCut = true;
        }
    }
};

// What is wrong with a token that did not convert, worded for the user, the token quoted.
std::string describeBadToken(const TokenScanner& scanner, TokenStatus status);

}  // namespace clusterscore
