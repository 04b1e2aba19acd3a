#include "convert/read_ids_file.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "io/file_error.hpp"
#include "support/numbered_names.hpp"
#include "support/text_input.hpp"

namespace clusterscore {
namespace {

// What a read of one read_ids.tsv gave: the names its sink was told, in order, the first name,
// and the error, if any.
struct Outcome {
    std::vector<std::string> told;
    std::string first;
    std::string error;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    return out << outcome.told.size() << " names told, first \"" << outcome.first << "\", error \""
               << outcome.error << "\"";
}

// A reader of `text` that fails once it has given it all, as a file cut short or corrupt would.
ByteReader failingAfter(std::string text, std::size_t step) {
    ByteReader read = test_support::textReader(std::move(text), step);
    return [read](char* buffer, std::size_t capacity) {
        const std::size_t got = read(buffer, capacity);
        if (got == 0) throw InputError("ids.tsv", "corrupt or truncated gzip data");
        return got;
    };
}

Outcome readIds(const ByteReader& read, const ReadIdsThreads& threading) {
    test_support::KeptNames names;
    Outcome outcome;
    try {
        outcome.first = readEarlierReadIds(read, "ids.tsv", names, threading);
        outcome.told = names.all();
        EXPECT_EQ(names.size(), names.all().size());
        for (std::size_t i = 0; i < names.all().size(); ++i)
            EXPECT_EQ(names.find(names.all()[i]), i) << "every name has its number";
        const auto next = static_cast<std::uint32_t>(names.size());
        EXPECT_EQ(names.add("a name of a later input"), next) << "later names come after";
    } catch (const InputError& error) {
        outcome.error = error.what();
    }
    return outcome;
}

constexpr std::uint64_t kAllInline = std::numeric_limits<std::uint64_t>::max();

// The ways of sharing a file among threads, from every line on the calling thread to batches of
// one line: each must give what the calling thread alone gives.
const ReadIdsThreads kThreadings[] = {
    {0, 1, 1}, {0, 3, 2}, {2, 5, 3}, {0, 7, 5}, {1, 2, 4}, {0, 8192, 0},
};

// Random read_ids.tsv files, some well formed and most with one or two faults: a name listed
// again, a number out of order, a line without a tab, an empty name, an over-long line, a
// source that fails after its bytes; with empty lines, carriage returns and byte-order marks.
std::string randomFile(std::mt19937& random, bool& failsAfter) {
    const auto chance = [&](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random) < percent;
    };
    const int lines = std::uniform_int_distribution<int>(0, 60)(random);
    std::vector<int> faults;
    const int faultCount = std::uniform_int_distribution<int>(0, 2)(random);
    for (int i = 0; i < faultCount && lines > 0; ++i)
        faults.push_back(std::uniform_int_distribution<int>(0, lines - 1)(random));
    std::string text = chance(10) ? "\xef\xbb\xbf" : "";
    std::vector<std::string> names;
    std::uint32_t number = 0;
    for (int line = 0; line < lines; ++line) {
        if (chance(10)) {
            text += chance(50) ? "\n" : "\r\n";
            continue;
        }
        std::string name = "r" + std::to_string(std::uniform_int_distribution<int>()(random));
        if (chance(5)) name += " with spaces";
        if (chance(5)) name += "\r";
        std::string numberText = std::to_string(number);
        std::string separator = "\t";
        const bool faulty = std::find(faults.begin(), faults.end(), line) != faults.end();
        switch (faulty ? std::uniform_int_distribution<int>(0, 5)(random) : -1) {
            case 0:
            case 1:
                if (!names.empty()) {
                    name = names[std::uniform_int_distribution<std::size_t>(
                        0, names.size() - 1)(random)];
                }
                break;
            case 2:
                numberText = chance(50) ? std::to_string(number + 1) : "x";
                break;
            case 3:
                separator = " ";
                break;
            case 4:
                name = chance(50) ? "" : "\r";
                break;
            case 5:
                name = std::string((std::size_t{1} << 20) + 1, 'n');
                break;
        }
        names.push_back(name);
        text += numberText + separator + name + (chance(20) ? "\r\n" : "\n");
        ++number;
    }
    if (!text.empty() && chance(20)) text.pop_back();  // a last line without its line feed
    failsAfter = chance(10);
    return text;
}

TEST(EarlierReadIdsOnThreads, GiveWhatTheCallingThreadAloneGives) {
    std::mt19937 random(20261222);
    for (int file = 0; file < 300; ++file) {
        bool failsAfter = false;
        const std::string text = randomFile(random, failsAfter);
        const std::size_t step = std::vector<std::size_t>{1, 3, 64, 1 << 16}[file % 4];
        const auto reader = [&] {
            return failsAfter ? failingAfter(text, step) : test_support::textReader(text, step);
        };
        SCOPED_TRACE("file " + std::to_string(file) + ": " + text.substr(0, 300));
        const Outcome alone = readIds(reader(), ReadIdsThreads{kAllInline, 1, 1});
        for (const ReadIdsThreads& threading : kThreadings) {
            SCOPED_TRACE("inline " + std::to_string(threading.inlineLines) + ", batches of " +
                         std::to_string(threading.batchLines) + ", " +
                         std::to_string(threading.threads) + " threads");
            EXPECT_EQ(readIds(reader(), threading), alone);
        }
    }
}

// Many names in batches of the default size: each keeps its number, and a name listed again
// near the end, or two of them in one batch, is named at its own line.
TEST(EarlierReadIdsOnThreads, ManyNames) {
    std::string text;
    constexpr int kNames = 100'000;
    for (int i = 0; i < kNames; ++i)
        text += std::to_string(i) + "\tread_" + std::to_string(i) + "\n";
    const ReadIdsThreads threaded{0, 8192, 3};
    const Outcome all = readIds(test_support::textReader(text), threaded);
    ASSERT_EQ(all.error, "");
    ASSERT_EQ(all.told.size(), std::size_t{kNames});
    EXPECT_EQ(all.told.back(), "read_99999");
    EXPECT_EQ(all.first, "read_0");

    const std::string twice = text + "100000\tread_99990\n100001\tread_5\n";
    EXPECT_EQ(readIds(test_support::textReader(twice), threaded).error,
              "ids.tsv:100001: read \"read_99990\" listed twice (first as read number 99990)");
    const std::string thenOutOfOrder = text + "100000\tread_7\n100002\tx\n";
    EXPECT_EQ(readIds(test_support::textReader(thenOutOfOrder), threaded).error,
              "ids.tsv:100001: read \"read_7\" listed twice (first as read number 7)");
    const std::string outOfOrderFirst = text + "100002\tx\n100001\tread_7\n";
    EXPECT_EQ(readIds(test_support::textReader(outOfOrderFirst), threaded).error,
              "ids.tsv:100001: expected \"100000<TAB>NAME\", as in a read_ids.tsv that "
              "clusterscore-convert wrote, found \"100002\\tx\"");
}

}  // namespace
}  // namespace clusterscore
