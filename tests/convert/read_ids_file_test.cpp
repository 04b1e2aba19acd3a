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
#include "util/thread_start.hpp"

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

// Threads that cannot all be started leave the whole file to the calling thread, with what it
// alone gives, and none left running.
TEST(EarlierReadIdsOnThreads, ReadOnTheCallingThreadWhereThreadsCannotStart) {
    std::mt19937 random(20270104);
    for (int file = 0; file < 40; ++file) {
        bool failsAfter = false;
        const std::string text = randomFile(random, failsAfter);
        SCOPED_TRACE("file " + std::to_string(file) + ": " + text.substr(0, 300));
        const Outcome alone = readIds(test_support::textReader(text, 3), {kAllInline, 1, 1});
        for (const std::size_t started : {0, 1, 3}) {
            SCOPED_TRACE(std::to_string(started) + " threads started");
            const ThreadStartFaults faults(started);
            EXPECT_EQ(readIds(test_support::textReader(text, 3), {2, 2, 4}), alone);
        }
    }
}

// A copy of `text`, read in steps of `step` bytes, as the converter makes it of the read_ids.tsv
// it continues: each read's bytes handed on as they come.
std::string cleanCopy(const std::string& text, std::size_t step) {
    std::string copied;
    ReadIdsCopy copy([&](std::string_view bytes) { copied.append(bytes); });
    const ByteReader read = test_support::textReader(text, step);
    char buffer[1 << 16];
    for (std::size_t got; (got = read(buffer, sizeof buffer)) > 0;)
        copy.add(std::string_view(buffer, got));
    copy.finish();
    return copied;
}

// Whatever the form of an earlier read_ids.tsv, the copy has no byte-order mark and a line feed
// alone ends each line, whichever bytes each read ends on; bytes past the start without a
// carriage return come through as they were.
TEST(ReadIdsCopy, WritesEveryFormClean) {
    const std::string mark = "\xef\xbb\xbf";
    const struct {
        std::string text, clean;
    } cases[] = {
        {"", ""},
        {"0\ta\n1\tb\n", "0\ta\n1\tb\n"},
        {mark + "0\ta\n1\tb\n", "0\ta\n1\tb\n"},
        {"0\ta\r\n1\tb\r\n", "0\ta\n1\tb\n"},
        {mark + "0\ta\r\n1\tb\r\n", "0\ta\n1\tb\n"},
        {"0\ta\r\n1\tb\n2\tc\r\r\n", "0\ta\n1\tb\n2\tc\n"},
        {"0\ta\n1\tb", "0\ta\n1\tb\n"},
        {"0\ta\r\n1\tb\r", "0\ta\n1\tb\n"},
        {mark + "0\ta", "0\ta\n"},
        {mark, ""},
        {"0\ta\rb\n1\t\rc\r\n", "0\ta\rb\n1\t\rc\n"},  // inside a name, a carriage return stays
        {"\r\n0\ta\n\n\r\n", "\n0\ta\n\n\n"},          // empty lines stay empty
        {mark.substr(0, 2) + "0\ta\n", mark.substr(0, 2) + "0\ta\n"},  // not a mark: a line's bytes
        {mark + mark + "0\ta\n", mark + "0\ta\n"},                     // only the first is one
    };
    for (const auto& c : cases) {
        for (std::size_t step = 1; step <= c.text.size() + 1; ++step) {
            SCOPED_TRACE("\"" + c.text + "\" in steps of " + std::to_string(step));
            EXPECT_EQ(cleanCopy(c.text, step), c.clean);
        }
    }
}

// A copy of a read_ids.tsv that reads without error gives the same names when read in turn, is
// clean, and is copied again as it is: a call that continues the copy writes the same bytes.
TEST(ReadIdsCopy, ReadsAsTheFileItCopies) {
    std::mt19937 random(20270105);
    for (int file = 0; file < 400; ++file) {
        bool failsAfter = false;
        const std::string text = randomFile(random, failsAfter);
        const Outcome original = readIds(test_support::textReader(text), {kAllInline, 1, 1});
        if (!original.error.empty()) continue;
        SCOPED_TRACE("file " + std::to_string(file) + ": " + text.substr(0, 300));
        const std::size_t step = std::vector<std::size_t>{1, 2, 5, 1 << 16}[file % 4];
        const std::string clean = cleanCopy(text, step);
        EXPECT_EQ(readIds(test_support::textReader(clean), {kAllInline, 1, 1}), original);
        EXPECT_FALSE(clean.starts_with("\xef\xbb\xbf")) << "no byte-order mark";
        EXPECT_EQ(clean.find("\r\n"), std::string::npos);
        EXPECT_TRUE(clean.empty() || (clean.back() == '\n' && !clean.ends_with("\r\n")));
        EXPECT_EQ(cleanCopy(clean, 7), clean);
    }
}

}  // namespace
}  // namespace clusterscore

namespace clusterscore {
namespace {

using Names = std::vector<std::string>;

// An earlier call's read_ids.tsv numbers its names as it did; later names come after them.
TEST(EarlierReadIds, NumberAsTheEarlierCallAndAppend) {
    const Names written = test_support::numberedNames([](ReadNames& names) {
        const std::string first =
            readEarlierReadIds(test_support::textReader("\xef\xbb\xbf"
                                                        "0\tr_b\n1\tr a\n\n2\tr_c\n",
                                                        4),
                               "ids.tsv", names);
        EXPECT_EQ(first, "r_b");
        EXPECT_EQ(names.find("r a"), 1u) << "a name keeps its spaces";
        EXPECT_EQ(names.add("r_new"), 3u);
        EXPECT_EQ(names.add("r_c"), 2u);
    });
    EXPECT_EQ(written, (Names{"r_b", "r a", "r_c", "r_new"}));
}

TEST(EarlierReadIds, Errors) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"0\ta\n2\tb\n",
         "ids.tsv:2: expected \"1<TAB>NAME\", as in a read_ids.tsv that clusterscore-convert "
         "wrote, found \"2\\tb\""},
        {"a\t0\n",
         "ids.tsv:1: expected \"0<TAB>NAME\", as in a read_ids.tsv that clusterscore-convert "
         "wrote, found \"a\\t0\""},
        {"0 a\n",
         "ids.tsv:1: expected \"0<TAB>NAME\", as in a read_ids.tsv that clusterscore-convert "
         "wrote, found \"0 a\""},
        {"0\t\n", "ids.tsv:1: empty read name"},
        {"0\ta\n1\tb\n2\ta\n", "ids.tsv:3: read \"a\" listed twice (first as read number 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ReadNames names;
        try {
            readEarlierReadIds(test_support::textReader(c.text), "ids.tsv", names);
            ADD_FAILURE() << "no error";
        } catch (const InputError& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
    }
}

}  // namespace
}  // namespace clusterscore
