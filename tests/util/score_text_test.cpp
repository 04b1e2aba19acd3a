/*
 * Checks the text that scoreText makes of a float: one fixed spelling for every not-a-number fed
 * in, and the %g form for other values. Each test walks a table of inputs and labels a failure
 * with the case's name or its bits. The not-a-numbers are built from bit patterns, from the
 * library and by a real division, so that sign and payload vary.
 */
#include "util/score_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace clusterscore {
namespace {

float fromBits(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

// The not-a-number that this machine's own division makes, as the scores make theirs.
float zeroByZero() {
    // volatile keeps the compiler from folding the division, so the processor itself picks the
    // sign bit of the result.
    volatile float zero = 0.0f;
    return zero / zero;
}

TEST(ScoreText, EveryNotANumberIsMinusNan) {
    const std::vector<std::pair<const char*, float>> cases = {
        {"sign bit clear (aarch64's 0/0)", fromBits(0x7FC00000u)},
        {"sign bit set (x86-64's 0/0)", fromBits(0xFFC00000u)},
        {"payload, sign bit clear", fromBits(0x7FC12345u)},
        {"payload, sign bit set", fromBits(0xFFC12345u)},
        {"signalling", fromBits(0x7F800001u)},
        {"signalling, sign bit set", fromBits(0xFF800001u)},
        {"quiet_NaN()", std::numeric_limits<float>::quiet_NaN()},
        {"-quiet_NaN()", -std::numeric_limits<float>::quiet_NaN()},
        {"0/0 here", zeroByZero()},
        {"-(0/0) here", -zeroByZero()},
    };
    for (const auto& [name, value] : cases) {
        ASSERT_TRUE(std::isnan(value)) << name;
        EXPECT_EQ(scoreText(value), "-nan") << name;
    }
    // Both signs really are fed.
    EXPECT_FALSE(std::signbit(fromBits(0x7FC00000u)));
    EXPECT_TRUE(std::signbit(fromBits(0xFFC00000u)));
}

TEST(ScoreText, NumbersAreWrittenAsPercentG) {
    // %g keeps six significant digits, drops trailing zeros and turns to an exponent below 1e-4 or
    // from 1e6 up: 2/3 gives 0.666667, while 123456789 gives 1.23457e+08.
    const std::vector<std::pair<float, std::string>> cases = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {1.0f, "1"},
        {0.8f, "0.8"},
        {2.0f / 3.0f, "0.666667"},
        {16.0f / 17.0f, "0.941176"},
        {0.823529f, "0.823529"},
        {1.0f / 8589934592.0f, "1.16415e-10"},
        {1e-7f, "1e-07"},
        {123456789.0f, "1.23457e+08"},
        {std::numeric_limits<float>::max(), "3.40282e+38"},
        {std::numeric_limits<float>::denorm_min(), "1.4013e-45"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
    };
    for (const auto& [value, expected] : cases) {
        // The bits tell 0 from -0 in a failure message, which compare equal as floats.
        EXPECT_EQ(scoreText(value), expected) << std::bit_cast<std::uint32_t>(value);
    }
}

}  // namespace
}  // namespace clusterscore
