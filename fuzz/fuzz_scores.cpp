// libFuzzer target: the tool's reading and scoring code against the reference implementation.
//
// An input packs two cluster files and the sizes of the pieces they are read in (see
// tests/agreement.hpp). Every run must give the reference's report, or the reference's failure
// on the same file and line; anything else, or any sanitizer report, is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/agreement.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string difference = clusterscore::agreement::checkPackedInput(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (!difference.empty()) {
        std::fprintf(stderr, "disagreement: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
