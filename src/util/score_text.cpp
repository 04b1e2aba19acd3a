#include "util/score_text.hpp"

#include <cmath>
#include <cstdio>

namespace clusterscore {

std::string scoreText(float score) {
    if (std::isnan(score)) return "-nan";
    char text[32];  // "%g" of a double takes at most 13 bytes ("-1.79769e+308")
    const int length = std::snprintf(text, sizeof text, "%g", static_cast<double>(score));
    return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace clusterscore
