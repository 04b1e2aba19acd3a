/*
 * Checks that a decompressing reader gives back plain text as it is and gzip data unpacked,
 * however the bytes are split on either side. Inputs are built in memory, wrapped in a source that
 * hands out a chosen number of bytes per call, and drained through the reader in pieces of another
 * chosen size. The remaining tests damage or cut gzip data and expect one fixed message, or let
 * the source itself fail and expect its error unchanged.
 */
#include "io/gzip.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "io/file_error.hpp"
#include "support/text_input.hpp"

namespace clusterscore {
namespace {

// One gzip member holding `text`, made with zlib's deflater (whichever inflater the build uses).
std::string gzipMember(const std::string& text) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // wrapper.
    EXPECT_EQ(deflateInit2(&stream, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string input = text;
    // The buffer is large enough for the whole result, so a single deflate call with Z_FINISH can
    // reach Z_STREAM_END.
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Unused zero bytes must go, because zeros after a member count as corrupt data.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Digits and spaces, like a cluster file, from a fixed pseudo-random sequence.
std::string clusterText(std::size_t size) {
    std::string text;
    std::uint32_t x = 12345;
    while (text.size() < size) {
        // Unsigned arithmetic wraps at 2^32, so each run yields the same text. The low four bits
        // pass through all 16 values in turn, which ends a line after every sixteenth number.
        x = x * 1664525u + 1013904223u;
        text += std::to_string(x >> 1);
        text += (x & 0xf) == 0 ? '\n' : ' ';
    }
    text.resize(size);
    return text;
}

// Everything the reader yields, asking for `capacity` bytes at a time.
std::string drain(const ByteReader& reader, std::size_t capacity) {
    std::string out;
    std::vector<char> buffer(capacity);
    for (;;) {
        const std::size_t got = reader(buffer.data(), capacity);
        if (got == 0) break;
        EXPECT_LE(got, capacity);
        out.append(buffer.data(), got);
    }
    EXPECT_EQ(reader(buffer.data(), capacity), 0u) << "the end must stay the end";
    return out;
}

struct Chunking {
    std::size_t input;   // bytes the source hands out per call
    std::size_t output;  // bytes the caller asks for per call
};
// In order: large pieces both ways; single input bytes, which split the magic, header and trailer;
// small sizes that do not divide each other; and single output bytes, so that unpacked data has to
// wait between calls.
const Chunking kChunkings[] = {{1 << 20, 1 << 16}, {1, 1 << 16}, {7, 3}, {1 << 20, 1}};

struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

std::vector<Case> readableCases() {
    const std::string large = clusterText(600'000);  // more than one input buffer compressed
    const std::string a = "1 2 3\n4 5\n";
    const std::string b = "6\n7 8 9\n";
    return {
        {"empty file", "", ""},
        {"one byte", "7", "7"},
        {"one byte that starts the magic", "\x1f", "\x1f"},
        {"first magic byte only", "\x1f\x8a rest", "\x1f\x8a rest"},
        {"plain text", a + b, a + b},
        {"plain large", large, large},
        {"gzip single member", gzipMember(a), a},
        {"gzip empty member", gzipMember(""), ""},
        {"gzip large", gzipMember(large), large},
        {"gzip members concatenated", gzipMember(a) + gzipMember("") + gzipMember(b), a + b},
        {"gzip large members concatenated", gzipMember(large) + gzipMember(a), large + a},
    };
}

TEST(DecompressingReader, YieldsTheContentWhateverTheChunking) {
    for (const Case& c : readableCases()) {
        for (const Chunking& chunking : kChunkings) {
            // Among the cases over 100,000 bytes only the plain one is left out, which saves
            // 600,000 one-byte calls.
            if (c.input.size() > 100'000 && chunking.input == 1 && chunking.output > 1) {
                // one byte in per call is exercised on the small cases and the large gzip ones
                if (c.input[0] != '\x1f') continue;
            }
            SCOPED_TRACE(std::string(c.name) + ", in " + std::to_string(chunking.input) + ", out " +
                         std::to_string(chunking.output));
            const ByteReader reader =
                decompressingReader(test_support::textReader(c.input, chunking.input), "in.txt");
            EXPECT_EQ(drain(reader, chunking.output), c.expected);
        }
    }
}

// The reader is drained to its end because some damage, such as a wrong checksum, can only be
// found after all the data has been unpacked.
void expectCorrupt(const std::string& input, std::size_t inputChunk) {
    try {
        const ByteReader reader =
            decompressingReader(test_support::textReader(input, inputChunk), "x/in.gz");
        drain(reader, 1 << 16);
        ADD_FAILURE() << "no error";
    } catch (const InputError& error) {
        EXPECT_STREQ(error.what(), "x/in.gz: corrupt or truncated gzip data");
    }
}

TEST(DecompressingReader, EveryTruncationIsAnError) {
    const std::string member = gzipMember("10 20 30\n40\n");
    // Cutting starts at two bytes, where the magic is complete. A lone first byte is valid plain
    // text, as the readable cases show.
    for (std::size_t length = 2; length < member.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        expectCorrupt(member.substr(0, length), 1 << 20);
        expectCorrupt(member.substr(0, length), 1);
    }
    // a whole first member does not excuse a truncated second one
    expectCorrupt(member + member.substr(0, member.size() - 3), 1);
}

TEST(DecompressingReader, CorruptStreamsAreErrors) {
    const std::string member = gzipMember(clusterText(5000));
    struct Damage {
        const char* name;
        std::string input;
    };
    std::string badCrc = member;
    // A gzip member ends with a four-byte checksum and a four-byte length, lowest byte first. The
    // eighth byte from the end is therefore the checksum's first, and the very last is the
    // length's highest.
    badCrc[badCrc.size() - 8] ^= 0x01;
    std::string badLength = member;
    badLength[badLength.size() - 1] ^= 0x01;
    std::string badMethod = member;
    // The third header byte names the compression method, and gzip files use 8, deflate.
    badMethod[2] = 0x07;
    std::string badData = member;
    // The header zlib writes here takes ten bytes, so bytes 12 to 39 lie within the deflate data.
    for (std::size_t i = 12; i < 40; ++i)
        badData[i] = static_cast<char>(0xff);
    const Damage damages[] = {
        {"checksum", badCrc},
        {"length", badLength},
        {"method", badMethod},
        {"deflate data", badData},
        {"trailing garbage", member + "1 2 3\n"},
        {"trailing zeros", member + std::string(4, '\0')},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        expectCorrupt(damage.input, 1 << 20);
        expectCorrupt(damage.input, 1);
    }
}

TEST(DecompressingReader, SourceErrorsPassThrough) {
    for (const std::string& start : {std::string("1 2\n"), gzipMember("1 2\n")}) {
        // The count is shared through a pointer, so copies of the reader function still agree on
        // which call is the first.
        auto calls = std::make_shared<int>(0);
        const ByteReader failing = [calls, start](char* buffer, std::size_t capacity) {
            if ((*calls)++ > 0) throw InputError("in", "Input/output error");
            // The first call holds back the last byte, so the gzip input is also incomplete when
            // the source throws. The source's own error must win over the message about truncated
            // data.
            const std::size_t n = std::min(capacity, start.size() - 1);
            std::memcpy(buffer, start.data(), n);
            return n;
        };
        try {
            drain(decompressingReader(failing, "in"), 1 << 16);
            ADD_FAILURE() << "no error";
        } catch (const InputError& error) {
            EXPECT_STREQ(error.what(), "in: Input/output error");
        }
    }
}

}  // namespace
}  // namespace clusterscore
