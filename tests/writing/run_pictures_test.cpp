#include "writing/run_pictures.hpp"

#include <gtest/gtest.h>

#include <string>

namespace clusterscore::report {
namespace {

// A name is cut in the middle, its start and its end kept whole at characters' starts, so
// that names which differ at the end (a path's file name, a run's number) stay told apart.
TEST(CutInMiddle, KeepsTheStartAndTheEndAtCharacters) {
    struct Case {
        const char* what;
        std::string name;
        std::size_t bytes;
        std::string cut;
    };
    const Case cases[] = {
        {"a name that fits", "run-1.uc", 8, "run-1.uc"},
        {"ascii", "abcdefghij", 6, "abc\u2026hij"},
        {"an odd bound", "abcdefghij", 5, "abc\u2026ij"},
        {"a character across the head's cut",
         "ab\xc3\xa9"
         "defghij",
         6, "ab\u2026hij"},
        {"a character across the tail's cut", "abcdefg\xc3\xa9j", 6, "abc\u2026\xc3\xa9j"},
        {"a four-byte character at the tail", "abcdef\xf0\x9f\x98\x80", 6, "abc\u2026"},
        {"bytes that are not UTF-8", std::string(20, '\x80'), 6,
         std::string(3, '\x80') + "\u2026" + std::string(3, '\x80')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cutInMiddle(c.name, c.bytes), c.cut);
    }
}

}  // namespace
}  // namespace clusterscore::report
