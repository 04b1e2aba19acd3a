#include "report/placed_run.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <filesystem>
#include <utility>

#include "report/named_parse.hpp"

namespace clusterscore::report {

namespace {

// One parse's filing of reads at their places, each as 1 + `tag` + the parse's cluster number,
// the tag telling the range apart where the file is parsed in ranges.
class Placing {
  public:
    Placing(const ReferenceIndex& reference, std::uint32_t* at, std::uint32_t tag,
            std::uint64_t numbers)
        : reference_(&reference), at_(at), tag_(tag), numbers_(numbers) {}

    // In stages, each asking for the memory that the next one reads, for the whole chunk at
    // once: the index's entries, then the reads they point to and the places beside them
    // (a slot's few reads have their places within a cache line or two).
    void file(const Fingerprint* keys, const std::uint32_t* numbers, std::size_t count) {
        std::array<ReferenceIndex::Candidates, kParseChunk> where;
        for (std::size_t i = 0; i < count; ++i)
            reference_->prefetch(keys[i].high);
        for (std::size_t i = 0; i < count; ++i) {
            where[i] = reference_->candidates(keys[i].high);
            __builtin_prefetch(where[i].first);
            __builtin_prefetch(at_ + where[i].bucketStart + (where[i].first - where[i].bucket), 1);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const NamedRead read = namedRead(keys[i], numbers[i]);
            const std::uint64_t place = ReferenceIndex::find(where[i], read);
            if (read.cluster >= numbers_) {
                failed_ = true;
            } else if (place == ReferenceIndex::kAbsent) {
                extra_.push_back(read);
            } else {
                // Ranges parsed side by side may meet the same read: the exchange tells the
                // second.
                const std::uint32_t was =
                    std::atomic_ref<std::uint32_t>(at_[place])
                        .exchange(tag_ + read.cluster + 1, std::memory_order_relaxed);
                failed_ = failed_ || was != 0;
                ++placed_;
            }
        }
    }

    bool failed() const { return failed_; }
    std::uint64_t placed() const { return placed_; }
    std::vector<NamedRead>& extra() { return extra_; }

  private:
    const ReferenceIndex* reference_;
    std::uint32_t* at_;
    std::uint32_t tag_;
    std::uint64_t numbers_;  // the parse's cluster numbers must stay below this
    std::vector<NamedRead> extra_;
    std::uint64_t placed_ = 0;  // reads found in the reference
    bool failed_ = false;
};

// Sorts the reads that the reference lacks into `out.extra`, as tasks of the pool; false if
// one was listed twice.
bool sortExtra(std::vector<Placing>& placings, TaskPool& pool, unsigned priority, PlacedRun& out) {
    for (Placing& placing : placings) {
        for (const NamedRead& read : placing.extra())
            out.extra[read.high >> 56].push_back(read);
        std::vector<NamedRead>().swap(placing.extra());
    }
    std::array<char, 256> repeated{};  // not vector<bool>, whose bits share words
    const unsigned groups = std::min(pool.threads(), 256u);
    pool.run(groups, priority, [&](std::size_t g) {
        for (std::size_t b = 256 * g / groups; b < 256 * (g + 1) / groups; ++b) {
            std::vector<NamedRead>& bucket = out.extra[b];
            std::sort(bucket.begin(), bucket.end());
            const auto same = [](const NamedRead& x, const NamedRead& y) { return x.sameRead(y); };
            repeated[b] = std::adjacent_find(bucket.begin(), bucket.end(), same) != bucket.end();
        }
    });
    return std::find(repeated.begin(), repeated.end(), 1) == repeated.end();
}

}  // namespace

std::optional<PlacedRun> placeNamedReads(const Input& input, const TableRules& table,
                                         TaskPool& pool, unsigned priority,
                                         SharedProgress& progress, const NoteSink& note,
                                         bool keepClusterNames, const ReferenceIndex& reference,
                                         std::uint64_t splitFrom) {
    // The caller reads the run again when it repeats a read: only a regular file can be.
    std::error_code error;
    if (!reference.usable() || input.path == kStandardInputPath ||
        !std::filesystem::is_regular_file(input.path, error)) {
        return std::nullopt;
    }
    std::vector<std::string> notes;  // said only when the run is placed
    const NoteSink hold = [&](const std::string& message) { notes.push_back(message); };
    const auto fresh = [&] {
        PlacedRun out;
        out.name = input.name;
        out.at = LargeArray<std::uint32_t>::zeroed(reference.reads());
        return out;
    };
    PlacedRun out = fresh();
    unsigned localBits = 32;  // of a place's value, below the range's tag
    std::optional<RangesParsed<Placing>> ranged = parseInRanges<Placing>(
        input, table, pool, priority, splitFrom, progress, hold, keepClusterNames,
        [&](std::size_t r, std::size_t ranges) {
            localBits = 32 - static_cast<unsigned>(std::bit_width(ranges - 1));
            return Placing(reference, out.at.data(), static_cast<std::uint32_t>(r << localBits),
                           (std::uint64_t{1} << localBits) - 1);
        },
        out);
    std::vector<Placing> placings;
    if (ranged) {
        placings = std::move(ranged->sinks);
    } else {
        // A range that failed may have placed reads before it did.
        notes.clear();
        out = fresh();
        placings.push_back(
            parseInOrder(input, table, progress, hold, keepClusterNames,
                         Placing(reference, out.at.data(), 0, (std::uint64_t{1} << 32) - 1), out));
    }
    for (const Placing& placing : placings) {
        if (placing.failed()) return std::nullopt;
        out.reads += placing.placed();
    }
    if (ranged) {
        // The ranges' own cluster numbers become the input's: two ranges or more leave fewer
        // than 32 bits to a range's numbers.
        const std::uint32_t local = (1u << localBits) - 1;
        const std::vector<std::vector<std::uint32_t>>& clusterOf = ranged->clusterOf;
        std::uint32_t* at = out.at.data();
        const std::uint64_t places = reference.reads();
        const unsigned tasks = pool.threads();
        pool.run(tasks, priority, [&](std::size_t t) {
            for (std::uint64_t p = places * t / tasks; p < places * (t + 1) / tasks; ++p) {
                if (at[p] == 0) continue;
                const std::uint32_t code = at[p] - 1;
                at[p] = clusterOf[code >> localBits][code & local] + 1;
            }
        });
        for (std::size_t r = 0; r < placings.size(); ++r) {
            for (NamedRead& read : placings[r].extra())
                read.cluster = clusterOf[r][read.cluster];
        }
    }
    if (!sortExtra(placings, pool, priority, out)) return std::nullopt;
    for (const std::vector<NamedRead>& bucket : out.extra)
        out.reads += bucket.size();
    for (const std::string& message : notes)
        note(message);
    return out;
}

}  // namespace clusterscore::report
