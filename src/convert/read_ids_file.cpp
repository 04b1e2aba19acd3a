#include "convert/read_ids_file.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "io/escape.hpp"
#include "io/file_error.hpp"
#include "io/line_scanner.hpp"
#include "names/cluster_formats.hpp"
#include "util/available_cores.hpp"
#include "util/bounded_queue.hpp"
#include "util/joined_threads.hpp"

namespace clusterscore {

namespace {

// Numbers 0 to 2^32 - 1: `ReadNames::add` refuses a name past them.
constexpr std::uint64_t kNumbers = std::uint64_t{1} << 32;

// Lines read on the calling thread waiting for their names' numbers: up to this many are looked
// up together, their table entries fetched first, so that the memory latencies of a batch overlap.
constexpr std::size_t kLookups = 64;

// A batch handed to the threads ends at this many bytes, however few its lines, so that long
// names do not make a batch large.
constexpr std::size_t kBatchBytes = std::size_t{1} << 20;

// A thread adding names fetches the table entry of the name this many ahead of the one it adds.
constexpr std::size_t kFetchAhead = 16;

constexpr unsigned kMostThreads = 4;

// The name of a non-empty line that should be number `number`; empty, with the reason in `what`,
// when the line is not of that shape or its name is empty.
std::string_view nameOnLine(std::string_view line, std::uint32_t number, std::string& what) {
    char expected[kIdentifierBytes];
    const std::string_view written(expected, writeIdentifier(expected, number) - expected);
    // The number holds no tab, so the line is of the shape when it starts with the number and a
    // tab: the test of its first tab, without a search for it. A loop, as the number is short.
    const std::size_t tab = written.size();
    bool shaped = line.size() > tab && line[tab] == '\t';
    for (std::size_t i = 0; i < tab && shaped; ++i)
        shaped = line[i] == written[i];
    if (!shaped) {
        what = "expected \"" + std::string(written) +
               "<TAB>NAME\", as in a read_ids.tsv that clusterscore-convert wrote, found " +
               quoteBytes(line);
        return {};
    }
    const std::string_view name = withoutTrailingCarriageReturns(line.substr(tab + 1));
    if (name.empty()) what = "empty read name";
    return name;
}

std::string listedTwice(std::string_view name, std::uint32_t first) {
    return "read " + quoteBytes(name) + " listed twice (first as read number " +
           identifierText(first) + ")";
}

// Lines on their way through the threads: read by the calling thread, then checked and
// fingerprinted by one thread, their names added to the table by each thread for its own
// shards, and told to the sink by the calling thread.
struct Batch {
    struct Name {
        std::uint32_t start;  // in `text`
        std::uint32_t length;
    };
    struct Keyed {
        Fingerprint key;
        std::uint32_t index;  // in `names`
    };
    struct Repeat {
        std::size_t index = std::numeric_limits<std::size_t>::max();  // in `names`; none
        std::uint32_t first = 0;                                      // the number it has
    };

    // By the calling thread: the lines, each with a line feed after it.
    std::string text;
    std::uint64_t index = 0;        // of the batch in the file
    std::uint64_t firstLine = 0;    // the line number of its first line
    std::uint64_t firstNumber = 0;  // the read number of its first non-empty line
    std::exception_ptr readError;   // of the scanner, after its lines
    bool last = false;              // no batch comes after it
    bool more = false;              // the input goes on past the last number
    // By the thread that checks it: the names of its lines up to the first that is not of the
    // shape, and the fingerprints of each thread's shards.
    std::vector<Name> names;
    std::vector<std::vector<Keyed>> keys;
    std::uint64_t failedLine = 0;  // 0: none failed
    std::string failure;
    // By each thread as it adds its names: the first one listed twice, if any.
    std::vector<Repeat> repeats;

    std::string_view name(std::size_t i) const {
        return std::string_view(text).substr(names[i].start, names[i].length);
    }
    std::uint64_t lineOf(std::size_t i) const {
        const char* begin = text.data();
        return firstLine +
               static_cast<std::uint64_t>(std::count(begin, begin + names[i].start, '\n'));
    }
};

class EarlierIds {
  public:
    EarlierIds(const ByteReader& read, const std::string& path, ReadNames& names)
        : lines_(read, path), path_(path), names_(names) {}

    const std::string& first() const { return first_; }

    // Reads and numbers lines on this thread until `upTo` lines are read (true: the rest is still
    // to be read) or the input ends (false).
    bool readInline(std::uint64_t upTo);
    // Reads the lines on this thread, the names checked and added by `threads` others, until the
    // input ends (false) or names reach the last number (true); nothing, with no line read, when
    // the threads cannot all be started.
    std::optional<bool> readThreaded(unsigned threads, std::size_t batchLines);

  private:
    [[noreturn]] void fail(std::uint64_t line, const std::string& what) const {
        throw InputError(path_, line, what);
    }

    // A batch handed to a thread: to check, or checked and ready for its names to be added.
    struct Handed {
        std::uint64_t index = 0;
        bool toCheck = false;
    };
    // The threads' shared state: the batches, each thread's queue of batches handed to it, and
    // the queue of batches whose names a thread has added (one entry a thread and batch).
    struct Shared {
        explicit Shared(unsigned threads) : ring(2 * threads + 2), added(ring.size() * threads) {
            for (unsigned t = 0; t < threads; ++t)
                // Two for each batch in the ring at most: to check, and checked.
                handed.push_back(std::make_unique<BoundedQueue<Handed>>(2 * ring.size()));
        }
        std::vector<Batch> ring;
        std::vector<std::unique_ptr<BoundedQueue<Handed>>> handed;
        BoundedQueue<std::uint64_t> added;
        std::mutex mutex;
        std::exception_ptr error;  // of a thread, under the mutex
        std::atomic<bool> failed{false};
        void stop() {
            for (auto& queue : handed)
                queue->stop();
            added.stop();
        }
    };
    void fill(Batch& batch, std::size_t batchLines, std::uint64_t& count);
    void check(Batch& batch, unsigned threads) const;
    void add(Batch& batch, unsigned thread) const;
    void collect(const Batch& batch);
    void work(Shared& shared, unsigned thread, unsigned threads) const;

    LineScanner lines_;
    const std::string& path_;
    ReadNames& names_;
    std::string first_;
};

bool EarlierIds::readInline(std::uint64_t upTo) {
    struct Pending {
        std::string_view name;  // valid until the scanner refills
        Fingerprint key;
        std::uint32_t number;
        std::uint64_t line;
    };
    std::vector<Pending> pending;
    pending.reserve(kLookups);
    // Numbers the pending names in order; a name numbered already is listed twice.
    const auto flush = [&] {
        for (const Pending& name : pending)
            names_.prefetch(name.key);
        for (const Pending& name : pending) {
            const std::uint32_t number = names_.add(name.name, name.key);
            if (number != name.number) fail(name.line, listedTwice(name.name, number));
        }
        pending.clear();
    };
    lines_.beforeRefill(flush);
    struct Unhook {
        LineScanner& lines;
        ~Unhook() { lines.beforeRefill(nullptr); }
    } unhook{lines_};
    std::string what;
    for (;;) {
        if (lines_.number() >= upTo) {
            flush();
            return true;
        }
        if (!lines_.next()) break;
        const std::string_view line = lines_.line();
        if (line.empty()) continue;
        const auto number = static_cast<std::uint32_t>(names_.size() + pending.size());
        const std::string_view name = nameOnLine(line, number, what);
        if (!what.empty()) {
            flush();
            fail(lines_.number(), what);
        }
        if (number == 0) first_ = name;
        pending.push_back(Pending{name, fingerprintOf(name), number, lines_.number()});
        if (pending.size() == kLookups) flush();
    }
    flush();
    return false;
}

void EarlierIds::fill(Batch& batch, std::size_t batchLines, std::uint64_t& count) {
    batch.text.clear();
    batch.firstLine = lines_.number() + 1;
    batch.firstNumber = count;
    batch.readError = nullptr;
    batch.last = false;
    batch.more = false;
    try {
        for (std::size_t read = 0; read < batchLines && batch.text.size() < kBatchBytes; ++read) {
            if (!lines_.next()) {
                batch.last = true;
                break;
            }
            const std::string_view line = lines_.line();
            batch.text.append(line);
            batch.text.push_back('\n');
            if (!line.empty() && ++count == kNumbers) {
                batch.last = batch.more = true;
                break;
            }
        }
    } catch (...) {
        batch.readError = std::current_exception();
        batch.last = true;
    }
}

void EarlierIds::check(Batch& batch, unsigned threads) const {
    batch.names.clear();
    batch.keys.resize(threads);
    for (std::vector<Batch::Keyed>& keys : batch.keys)
        keys.clear();
    batch.failedLine = 0;
    batch.failure.clear();
    const char* const begin = batch.text.data();
    const char* const end = begin + batch.text.size();
    std::uint64_t line = batch.firstLine;
    for (const char* at = begin; at < end; ++line) {
        const auto* feed = static_cast<const char*>(std::memchr(at, '\n', end - at));
        const std::string_view text(at, feed - at);
        at = feed + 1;
        if (text.empty()) continue;
        const auto number = static_cast<std::uint32_t>(batch.firstNumber + batch.names.size());
        const std::string_view name = nameOnLine(text, number, batch.failure);
        if (!batch.failure.empty()) {
            batch.failedLine = line;
            return;
        }
        const Fingerprint key = fingerprintOf(name);
        batch.keys[ReadNames::shardOf(key) % threads].push_back(
            Batch::Keyed{key, static_cast<std::uint32_t>(batch.names.size())});
        batch.names.push_back(Batch::Name{static_cast<std::uint32_t>(name.data() - begin),
                                          static_cast<std::uint32_t>(name.size())});
    }
}

void EarlierIds::add(Batch& batch, unsigned thread) const {
    const std::vector<Batch::Keyed>& keys = batch.keys[thread];
    Batch::Repeat& repeat = batch.repeats[thread];
    repeat = Batch::Repeat{};
    for (std::size_t i = 0; i < std::min(kFetchAhead, keys.size()); ++i)
        names_.prefetch(keys[i].key);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i + kFetchAhead < keys.size()) names_.prefetch(keys[i + kFetchAhead].key);
        const auto number = static_cast<std::uint32_t>(batch.firstNumber + keys[i].index);
        const std::uint32_t found = names_.addNumbered(keys[i].key, number);
        if (found != number) {
            repeat = Batch::Repeat{keys[i].index, found};
            return;
        }
    }
}

// Thread `thread` checks batches thread, thread + threads, ... as they are handed to it and
// hands each checked one to every thread; it adds the names of its shards of every batch, in
// order, as the batches come checked, so that it checks its next batches while it waits for
// another's.
void EarlierIds::work(Shared& shared, unsigned thread, unsigned threads) const {
    const std::size_t slots = shared.ring.size();
    std::vector<std::uint64_t> checked(slots, std::numeric_limits<std::uint64_t>::max());
    try {
        for (std::uint64_t next = 0;;) {
            const std::optional<Handed> handed = shared.handed[thread]->pop();
            if (!handed) return;  // stopped
            Batch& batch = shared.ring[handed->index % slots];
            if (handed->toCheck) {
                check(batch, threads);
                for (const auto& queue : shared.handed) {
                    Handed done{handed->index, false};
                    if (!queue->push(done)) return;
                }
                continue;
            }
            checked[handed->index % slots] = handed->index;
            for (; checked[next % slots] == next; ++next) {
                Batch& ready = shared.ring[next % slots];
                add(ready, thread);
                // Nothing after a name listed twice counts, nor after the last batch. Known
                // before the batch is handed back, which the calling thread may then reuse.
                const bool end = ready.last || ready.repeats[thread].index != Batch::Repeat{}.index;
                std::uint64_t index = next;
                if (!shared.added.push(index) || end) return;
            }
        }
    } catch (...) {
        {
            const std::lock_guard lock(shared.mutex);
            if (!shared.error) shared.error = std::current_exception();
        }
        shared.failed = true;
        shared.stop();
    }
}

// Tells the sink of the batch's names and throws its first error, in file order.
void EarlierIds::collect(const Batch& batch) {
    Batch::Repeat repeat;
    for (const Batch::Repeat& found : batch.repeats) {
        if (found.index < repeat.index) repeat = found;
    }
    const std::size_t told = std::min(repeat.index, batch.names.size());
    if (batch.firstNumber == 0 && told > 0) first_ = batch.name(0);
    for (std::size_t i = 0; i < told; ++i)
        names_.tellNumbered(static_cast<std::uint32_t>(batch.firstNumber + i), batch.name(i));
    if (told < batch.names.size()) {
        fail(batch.lineOf(repeat.index), listedTwice(batch.name(repeat.index), repeat.first));
    }
    if (batch.failedLine != 0) fail(batch.failedLine, batch.failure);
    if (batch.readError) std::rethrow_exception(batch.readError);
}

std::optional<bool> EarlierIds::readThreaded(unsigned threads, std::size_t batchLines) {
    Shared shared(threads);
    for (Batch& batch : shared.ring)
        batch.repeats.resize(threads);
    const std::size_t slots = shared.ring.size();
    JoinedThreads workers;
    // Stops and joins the threads however this ends; the table counts what they added.
    struct Join {
        Shared& shared;
        JoinedThreads& workers;
        ReadNames& names;
        ~Join() {
            shared.stop();
            workers.join();
            names.endNumbered();
        }
    } join{shared, workers, names_};
    const auto rethrowFailure = [&] {
        const std::lock_guard lock(shared.mutex);
        std::rethrow_exception(shared.error);
    };
    for (unsigned thread = 0; thread < threads; ++thread) {
        try {
            workers.start([this, &shared, thread, threads] { work(shared, thread, threads); });
        } catch (const ThreadStartError&) {
            return std::nullopt;  // each thread has its share of every batch: all or none
        }
    }

    std::vector<unsigned> addedBy(slots, 0);  // threads done adding a batch's names
    std::uint64_t count = names_.size();
    std::uint64_t read = 0;       // batches read
    std::uint64_t collected = 0;  // batches told to the sink
    bool ended = false;
    bool more = false;
    while (!ended || collected < read) {
        while (const std::optional<std::uint64_t> index = shared.added.tryPop())
            ++addedBy[*index % slots];
        if (shared.failed) rethrowFailure();
        Batch& head = shared.ring[collected % slots];
        if (collected < read && addedBy[collected % slots] == threads) {
            collect(head);
            more = head.more;
            addedBy[collected % slots] = 0;
            ++collected;
            continue;
        }
        // Waits for the oldest batch only when no other can be read.
        if (ended || read - collected == slots) {
            const std::optional<std::uint64_t> index = shared.added.pop();
            if (!index) rethrowFailure();
            ++addedBy[*index % slots];
            continue;
        }
        Batch& batch = shared.ring[read % slots];
        fill(batch, batchLines, count);
        batch.index = read++;
        ended = batch.last;
        Handed toCheck{batch.index, true};
        if (!shared.handed[batch.index % threads]->push(toCheck)) rethrowFailure();
    }
    return more;
}

unsigned threadsFor(const ReadIdsThreads& threading) {
    if (threading.threads > 0) return threading.threads;
    const unsigned cores = availableCores();
    return std::clamp(cores / 2, 1u, kMostThreads);
}

constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

}  // namespace

void ReadIdsCopy::add(std::string_view bytes) {
    // The byte-order mark, which may come split across reads; bytes that turn out to start
    // otherwise are the first line's.
    while (!started_ && !bytes.empty()) {
        if (bytes.front() != kByteOrderMark[markMatched_]) {
            started_ = true;
            put(kByteOrderMark.substr(0, markMatched_));
            break;
        }
        bytes.remove_prefix(1);
        started_ = ++markMatched_ == kByteOrderMark.size();
    }
    if (!started_ || bytes.empty()) return;
    // Carriage returns held from the last read end a line if a line feed follows them.
    if (carriageReturns_ > 0) {
        const std::size_t more = std::min(bytes.find_first_not_of('\r'), bytes.size());
        carriageReturns_ += more;
        bytes.remove_prefix(more);
        if (bytes.empty()) return;
        if (bytes.front() == '\n') {
            carriageReturns_ = 0;
        } else {
            putCarriageReturns();
        }
    }
    // Runs of carriage returns before a line feed are dropped, any others kept; one at the end is
    // held until the next bytes tell which it is.
    for (std::size_t at = bytes.find('\r'); at != std::string_view::npos; at = bytes.find('\r')) {
        put(bytes.substr(0, at));
        const std::size_t after = bytes.find_first_not_of('\r', at);
        if (after == std::string_view::npos) {
            carriageReturns_ = bytes.size() - at;
            return;
        }
        if (bytes[after] != '\n') put(bytes.substr(at, after - at));
        bytes.remove_prefix(after);
    }
    put(bytes);
}

void ReadIdsCopy::finish() {
    if (!started_) put(kByteOrderMark.substr(0, markMatched_));  // too short for a mark
    started_ = true;
    carriageReturns_ = 0;          // at the end of the last line
    if (last_ != '\n') put("\n");  // a last line without its line feed
}

void ReadIdsCopy::put(std::string_view bytes) {
    if (bytes.empty()) return;
    write_(bytes);
    last_ = bytes.back();
}

void ReadIdsCopy::putCarriageReturns() {
    put(std::string(carriageReturns_, '\r'));
    carriageReturns_ = 0;
}

std::string readEarlierReadIds(const ByteReader& read, const std::string& path, ReadNames& names,
                               const ReadIdsThreads& threading) {
    EarlierIds ids(read, path, names);
    if (ids.readInline(threading.inlineLines)) {
        const std::optional<bool> more =
            ids.readThreaded(threadsFor(threading), std::max<std::size_t>(threading.batchLines, 1));
        // Past the last number, or with no threads to be had, the rest is read on this thread.
        if (more.value_or(true)) ids.readInline(std::numeric_limits<std::uint64_t>::max());
    }
    return ids.first();
}

}  // namespace clusterscore
