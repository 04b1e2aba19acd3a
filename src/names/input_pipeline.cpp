#include "names/input_pipeline.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "io/file_error.hpp"
#include "util/bounded_queue.hpp"
#include "util/joined_threads.hpp"

namespace clusterscore {

namespace {

constexpr std::size_t kBatchItems = 4096;
constexpr std::size_t kBatches = 6;

// Thrown on a thread to unwind it when another step has failed.
struct Stopped {};

// Batches handed from one step to the next, in order, with room for all six: no queue ever
// holds more, and a hand-off costs no allocation.
using BatchQueue = BoundedQueue<std::unique_ptr<ResolvedBatch>>;

// Hands `batch` on; once the queue is stopped, throws and leaves it with the caller, so that no
// batch is lost and the next call finds all six.
void pushOrStop(BatchQueue& queue, std::unique_ptr<ResolvedBatch>& batch) {
    if (!queue.push(batch)) throw Stopped{};
}

// The next batch; null once the queue is closed and empty, or stopped.
std::unique_ptr<ResolvedBatch> popOrNull(BatchQueue& queue) {
    std::optional<std::unique_ptr<ResolvedBatch>> batch = queue.pop();
    return batch ? std::move(*batch) : nullptr;
}

// The two background threads and the batches, kept for the whole process. `start` hands a
// thread a job, `wait` waits until it is done; calls from several threads take turns.
class Workers {
  public:
    static Workers& get() {
        static Workers workers;
        return workers;
    }
    ~Workers() {
        for (Worker& worker : workers_)
            worker.jobs.close();
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    std::unique_lock<std::mutex> turn() { return std::unique_lock(turn_); }
    // Only while `turn()` is held; `job` must catch what it throws and outlive the wait.
    void start(std::size_t worker, const std::function<void()>& job) {
        const std::function<void()>* handed = &job;
        workers_[worker].jobs.push(handed);
    }
    void wait(std::size_t worker) { workers_[worker].done.pop(); }
    // The batches between calls, grown by the calls that filled them.
    std::vector<std::unique_ptr<ResolvedBatch>>& batches() { return batches_; }

  private:
    // Throws a ThreadStartError, the threads it started ended and joined, when one cannot
    // start; the next call of `get` tries again.
    Workers() {
        try {
            for (std::size_t i = 0; i < workers_.size(); ++i)
                threads_.start([this, i] { serve(workers_[i]); });
        } catch (const ThreadStartError&) {
            for (Worker& worker : workers_)
                worker.jobs.close();
            throw;
        }
    }
    struct Worker {
        BoundedQueue<const std::function<void()>*> jobs{1};
        BoundedQueue<bool> done{1};
    };
    static void serve(Worker& worker) {
        while (const std::optional<const std::function<void()>*> job = worker.jobs.pop()) {
            (**job)();
            bool finished = true;
            worker.done.push(finished);
        }
    }

    std::mutex turn_;
    std::array<Worker, 2> workers_;
    std::vector<std::unique_ptr<ResolvedBatch>> batches_;
    JoinedThreads threads_;  // last: they start once the rest is ready, and are joined first
};

// Reads up to `limit` bytes of `read` into `prefix`; true when the input ended within them. An
// error of the source is kept in `error`, to be thrown where the bytes before it end.
bool readPrefix(const ByteReader& read, std::size_t limit, std::unique_ptr<char[]>& prefix,
                std::size_t& size, std::exception_ptr& error) {
    std::size_t capacity = std::min<std::size_t>(limit, 4096);
    prefix = std::make_unique_for_overwrite<char[]>(capacity);
    size = 0;
    try {
        for (;;) {
            if (size == capacity) {
                if (capacity == limit) return false;
                capacity = std::min(limit, capacity * 2);
                auto larger = std::make_unique_for_overwrite<char[]>(capacity);
                std::memcpy(larger.get(), prefix.get(), size);
                prefix = std::move(larger);
            }
            const std::size_t got = read(prefix.get() + size, capacity - size);
            if (got == 0) return true;
            size += got;
        }
    } catch (...) {
        error = std::current_exception();
        return true;
    }
}

// The prefix, then the error or the rest of the source.
ByteReader replay(std::unique_ptr<char[]> bytes, std::size_t size, std::exception_ptr error,
                  ByteReader rest) {
    auto prefix = std::make_shared<std::unique_ptr<char[]>>(std::move(bytes));
    return [prefix, size, error, rest = std::move(rest), offset = std::size_t{0}](
               char* buffer, std::size_t capacity) mutable -> std::size_t {
        if (offset < size) {
            const std::size_t n = std::min(capacity, size - offset);
            std::memcpy(buffer, prefix->get() + offset, n);
            offset += n;
            if (offset == size) prefix->reset();
            return n;
        }
        if (error) std::rethrow_exception(error);
        return rest ? rest(buffer, capacity) : 0;
    };
}

// The three steps on this thread, one batch at a time.
InputNotes parseInline(InputFormat format, const ByteReader& read, const std::string& path,
                       const TableRules& rules, ClusteringBuilder& builder) {
    ResolvedBatch batch;
    const auto numberAndRecord = [&] {
        builder.numberReads(batch);
        // Emptied even when `record` throws, so that nothing is recorded twice.
        struct Clear {
            ResolvedBatch& batch;
            ~Clear() { batch.clear(); }
        } clear{batch};
        builder.record(batch);  // throws a numbering error after what came before it
    };
    InputNotes notes;
    try {
        notes = parseClusterBatches(
            format, read, path,
            [&](std::span<const Membership> memberships) {
                builder.resolve(memberships, batch);
                if (batch.items.size() >= kBatchItems) numberAndRecord();
            },
            rules);
    } catch (const InputError&) {
        numberAndRecord();  // an error in what was parsed before comes first
        throw;
    }
    numberAndRecord();
    return notes;
}

InputNotes parseThreaded(InputFormat format, const ByteReader& read, const std::string& path,
                         const TableRules& rules, ClusteringBuilder& builder) {
    Workers& workers = Workers::get();
    const std::unique_lock turn = workers.turn();
    // free -> parse and resolve -> toNumber -> number (this thread) -> toRecord -> record -> free
    BatchQueue free(kBatches);
    BatchQueue toNumber(kBatches);
    BatchQueue toRecord(kBatches);
    std::vector<std::unique_ptr<ResolvedBatch>>& kept = workers.batches();
    while (kept.size() < kBatches)
        kept.push_back(std::make_unique<ResolvedBatch>());
    kept.resize(kBatches);  // all a queue has room for
    for (auto& batch : kept)
        free.push(batch);  // never waits: there is room for all six
    kept.clear();
    const auto abortAll = [&] {
        free.stop();
        toNumber.stop();
        toRecord.stop();
    };
    const auto take = [&] {
        auto batch = popOrNull(free);
        if (!batch) throw Stopped{};
        batch->clear();
        return batch;
    };

    InputNotes notes;
    std::exception_ptr parseError;  // comes after every membership passed on
    std::unique_ptr<ResolvedBatch> parsing;
    const std::function<void()> parse = [&] {
        try {
            parsing = take();
            try {
                notes = parseClusterBatches(
                    format, read, path,
                    [&](std::span<const Membership> memberships) {
                        builder.resolve(memberships, *parsing);
                        if (parsing->items.size() >= kBatchItems) {
                            pushOrStop(toNumber, parsing);
                            parsing = take();
                        }
                    },
                    rules);
            } catch (const InputError&) {
                parseError = std::current_exception();
            }
            // The last batch, also when parsing failed: an error in it comes before.
            pushOrStop(toNumber, parsing);
        } catch (const Stopped&) {
        } catch (...) {
            parseError = std::current_exception();
        }
        toNumber.close();
    };

    std::exception_ptr recordError;  // the first error in file order, once it is known
    std::unique_ptr<ResolvedBatch> recording;
    const std::function<void()> record = [&] {
        try {
            while ((recording = popOrNull(toRecord))) {
                builder.record(*recording);
                pushOrStop(free, recording);
            }
        } catch (const Stopped&) {
        } catch (...) {
            recordError = std::current_exception();
            abortAll();
        }
    };

    std::exception_ptr numberError;
    std::unique_ptr<ResolvedBatch> numbering;
    const std::function<void()> number = [&] {
        try {
            while ((numbering = popOrNull(toNumber))) {
                builder.numberReads(*numbering);
                const bool failed = numbering->error != nullptr;
                pushOrStop(toRecord, numbering);  // record throws it after what came before
                if (failed) break;
            }
        } catch (const Stopped&) {
        } catch (...) {
            numberError = std::current_exception();
            abortAll();
        }
        toRecord.close();
    };

    workers.start(0, parse);
    workers.start(1, record);
    number();
    workers.wait(1);
    free.stop();  // the parser may wait for a batch after a numbering error
    workers.wait(0);

    // Every batch still here serves the next call.
    for (BatchQueue* queue : {&free, &toNumber, &toRecord}) {
        for (std::unique_ptr<ResolvedBatch>& batch : queue->drain())
            kept.push_back(std::move(batch));
    }
    for (auto* held : {&parsing, &numbering, &recording}) {
        if (*held) kept.push_back(std::move(*held));
    }

    if (numberError) std::rethrow_exception(numberError);
    if (recordError) std::rethrow_exception(recordError);
    if (parseError) std::rethrow_exception(parseError);
    return notes;
}

}  // namespace

InputNotes parseAndNumber(InputFormat format, ByteReader read, const std::string& path,
                          const TableRules& rules, ClusteringBuilder& builder,
                          std::size_t inlineUpTo) {
    std::unique_ptr<char[]> prefix;
    std::size_t size = 0;
    std::exception_ptr error;
    const bool small = inlineUpTo > 0 && readPrefix(read, inlineUpTo, prefix, size, error);
    if (small) {
        return parseInline(format, replay(std::move(prefix), size, error, nullptr), path, rules,
                           builder);
    }
    ByteReader replayed;
    if (size > 0) replayed = replay(std::move(prefix), size, nullptr, read);
    const ByteReader& whole = size > 0 ? replayed : read;
    try {
        Workers::get();
    } catch (const ThreadStartError&) {
        return parseInline(format, whole, path, rules, builder);  // no threads to be had
    }
    return parseThreaded(format, whole, path, rules, builder);
}

}  // namespace clusterscore
