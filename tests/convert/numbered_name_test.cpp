// A name found by its identifier in a read_ids.tsv: the line whose identifier is that number's
// text, whole, whatever lines come before it.
#include "convert/numbered_name.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/test_folder.hpp"

namespace clusterscore {
namespace {

using test_support::writeFile;

class NumberedName : public test_support::TestFolder {};

TEST_F(NumberedName, IsTheNameOfTheLineOfThatIdentifier) {
    writeFile(in("read_ids.tsv"),
              "\xEF\xBB\xBF"
              "0\tfirst\n\n10\tten\n1\tone word\tand a tab\r\n"
              "-2147483648\thigh\n");
    const struct {
        std::uint32_t number;
        const char* name;
    } cases[] = {
        {0, "first"},                // after a byte-order mark
        {1, "one word\tand a tab"},  // not "10"'s line; all after the first tab, less its CR
        {10, "ten"},
        {2147483648u, "high"},  // written negative, as cluster files take it
        {2, ""},                // no such line
    };
    for (const auto& [number, name] : cases)
        EXPECT_EQ(nameNumbered(in("read_ids.tsv"), number), name) << number;
    EXPECT_EQ(nameNumbered(in("missing.tsv"), 0), "");
}

}  // namespace
}  // namespace clusterscore
