#include "io/read_ahead.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "io/file_error.hpp"
#include "support/text_input.hpp"
#include "util/thread_start.hpp"

namespace clusterscore {
namespace {

// Everything `read` gives, `step` bytes asked at a time, then the error that ended it, if any.
std::string drain(const ByteReader& read, std::size_t step) {
    std::string out;
    std::string buffer(step, '\0');
    try {
        while (const std::size_t got = read(buffer.data(), step))
            out.append(buffer.data(), got);
    } catch (const InputError& error) {
        out += std::string("|") + error.what();
    }
    return out;
}

// The bytes come through unchanged and in order, read on the caller's thread or on the
// read-ahead's, across the point where the one hands over to the other and across blocks.
TEST(ReadAhead, GivesTheSourceBytesInOrderOnEitherThread) {
    std::string text;
    for (int i = 0; text.size() < (std::size_t{5} << 20); ++i)
        text += std::to_string(i) + (i % 7 == 0 ? "\n" : "\t");
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{10}, std::size_t{70000}, text.size()}) {
        for (const std::size_t inlineUpTo : {std::size_t{0}, std::size_t{1000}, kInlineReadBytes}) {
            for (const std::size_t step : {std::size_t{1} << 12, std::size_t{1} << 20}) {
                SCOPED_TRACE(std::to_string(size) + " bytes, " + std::to_string(inlineUpTo) +
                             " inline, by " + std::to_string(step));
                const std::string part = text.substr(0, size);
                EXPECT_EQ(drain(readAhead(test_support::textReader(part, 3000), inlineUpTo), step),
                          part);
            }
        }
    }
}

// Where no thread can be had, the caller's thread reads every byte, as it reads the first ones.
TEST(ReadAhead, GivesTheSourceBytesWhereNoThreadStarts) {
    std::string text;
    for (int i = 0; text.size() < (std::size_t{1} << 20); ++i)
        text += std::to_string(i) + "\n";
    const ThreadStartFaults faults(0);
    for (const std::size_t inlineUpTo : {std::size_t{0}, std::size_t{1000}})
        EXPECT_EQ(drain(readAhead(test_support::textReader(text, 3000), inlineUpTo), 4096), text);
}

// A source's error comes after the bytes before it, from either thread.
TEST(ReadAhead, TheSourceErrorComesAfterTheBytesBeforeIt) {
    for (const std::size_t failAt : {std::size_t{100}, std::size_t{300000}}) {
        for (const std::size_t inlineUpTo : {std::size_t{0}, kInlineReadBytes}) {
            std::size_t given = 0;
            const ByteReader failing = [&](char* buffer, std::size_t capacity) -> std::size_t {
                if (given == failAt) throw InputError("in.gz", "corrupt or truncated gzip data");
                const std::size_t n = std::min(capacity, failAt - given);
                std::memset(buffer, 'x', n);
                given += n;
                return n;
            };
            EXPECT_EQ(drain(readAhead(failing, inlineUpTo), 4096),
                      std::string(failAt, 'x') + "|in.gz: corrupt or truncated gzip data");
        }
    }
}

}  // namespace
}  // namespace clusterscore
