#include "convert/input_pipeline.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace clusterscore {

namespace {

constexpr std::size_t kBatchItems = 4096;
constexpr std::size_t kBatches = 6;

// Thrown on a thread to unwind it when another step has failed.
struct Stopped {};

// Batches handed from one step to the next, in order.
class BatchQueue {
  public:
    void push(std::unique_ptr<ResolvedBatch> batch) {
        std::lock_guard lock(mutex_);
        if (aborted_) throw Stopped{};
        batches_.push_back(std::move(batch));
        changed_.notify_all();
    }
    // The next batch; null once the queue is closed and empty, or aborted.
    std::unique_ptr<ResolvedBatch> pop() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !batches_.empty() || closed_ || aborted_; });
        if (aborted_ || batches_.empty()) return nullptr;
        auto batch = std::move(batches_.front());
        batches_.pop_front();
        return batch;
    }
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    void abort() {
        std::lock_guard lock(mutex_);
        aborted_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<ResolvedBatch>> batches_;
    bool closed_ = false;
    bool aborted_ = false;
};

}  // namespace

InputNotes parseAndNumber(InputFormat format, ByteReader read, const std::string& path,
                          const TableRules& rules, ClusteringBuilder& builder) {
    // free -> parse and resolve -> toNumber -> number (this thread) -> toRecord -> record -> free
    BatchQueue free;
    BatchQueue toNumber;
    BatchQueue toRecord;
    for (std::size_t i = 0; i < kBatches; ++i) {
        auto batch = std::make_unique<ResolvedBatch>();
        batch->items.reserve(kBatchItems + 256);
        free.push(std::move(batch));
    }
    const auto abortAll = [&] {
        free.abort();
        toNumber.abort();
        toRecord.abort();
    };
    const auto take = [&] {
        auto batch = free.pop();
        if (!batch) throw Stopped{};
        batch->clear();
        return batch;
    };

    InputNotes notes;
    std::exception_ptr parseError;  // comes after every membership passed on
    std::thread parser([&] {
        try {
            std::unique_ptr<ResolvedBatch> batch = take();
            notes = parseClusterBatches(
                format, read, path,
                [&](std::span<const Membership> memberships) {
                    builder.resolve(memberships, *batch);
                    if (batch->items.size() >= kBatchItems) {
                        toNumber.push(std::move(batch));
                        batch = take();
                    }
                },
                rules);
            toNumber.push(std::move(batch));
        } catch (const Stopped&) {
        } catch (...) {
            parseError = std::current_exception();
        }
        toNumber.close();
    });

    std::exception_ptr recordError;  // the first error in file order, once it is known
    std::thread recorder([&] {
        try {
            while (auto batch = toRecord.pop()) {
                builder.record(*batch);
                free.push(std::move(batch));
            }
        } catch (const Stopped&) {
        } catch (...) {
            recordError = std::current_exception();
            abortAll();
        }
    });

    try {
        while (auto batch = toNumber.pop()) {
            builder.numberReads(*batch);
            const bool failed = batch->error != nullptr;
            toRecord.push(std::move(batch));  // record throws the error after what came before
            if (failed) break;
        }
    } catch (const Stopped&) {
    } catch (...) {
        abortAll();
        recorder.join();
        parser.join();
        throw;
    }
    toRecord.close();
    recorder.join();
    free.abort();  // the parser may wait for a batch after a numbering error
    parser.join();
    if (recordError) std::rethrow_exception(recordError);
    if (parseError) std::rethrow_exception(parseError);
    return notes;
}

}  // namespace clusterscore
