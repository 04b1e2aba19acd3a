#include "placing/placed_run.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

#include "inputs/named_parse.hpp"
#include "io/file_error.hpp"
#include "io/open_input.hpp"

namespace clusterscore::report {

namespace {

// A large table is parsed in waves of ranges, this many, each placed before the next is parsed,
// so that only a wave's reads are held at once.
constexpr unsigned kWaves = 2;

// One parse's reads apart by bucket, in blocks carved one after another out of large arrays of
// the parse's own: each bucket's reads are then looked up together, among the reference's reads
// of that bucket and their places, which stay in the caches while they are; looking each read
// up as it is parsed would wait on memory for every one. The arrays fill from their start, so
// their huge pages are filled before the next is touched, whichever bucket takes each block.
class BucketedReads {
  public:
    void file(const Fingerprint* keys, const std::uint32_t* numbers, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const NamedRead read = namedRead(keys[i], numbers[i]);
            Bucket& bucket = buckets_[read.high >> 56];
            if (bucket.free == 0) open(bucket);
            *bucket.next++ = read;
            --bucket.free;
        }
    }

    // Calls take(reads) for each block of bucket b, in the order they were filed.
    template <typename Take>
    void forEach(std::size_t b, const Take& take) const {
        const Bucket& bucket = buckets_[b];
        for (std::size_t k = 0; k < bucket.blocks.size(); ++k) {
            const std::size_t size = k + 1 == bucket.blocks.size() ? kBlock - bucket.free : kBlock;
            take(std::span<const NamedRead>(bucket.blocks[k], size));
        }
    }

    // Empties the reads, giving their memory back at once, or with `keep`, to the large arrays
    // made next of the same size (util/large_buffer.hpp), whose pages are then neither found
    // nor zeroed again.
    void clear(bool keep) {
        for (LargeArray<NamedRead>& store : stores_) {
            if (!keep) store.discard();
        }
        stores_.clear();
        buckets_ = {};
    }

  private:
    static constexpr std::size_t kBlock = 256;                   // reads, 4 KiB
    static constexpr std::size_t kStore = std::size_t{1} << 20;  // reads, 16 MiB

    struct Bucket {
        std::vector<NamedRead*> blocks;
        NamedRead* next = nullptr;
        std::size_t free = 0;  // in the last block
    };

    void open(Bucket& bucket) {
        if (used_ == kStore || stores_.empty()) {
            stores_.emplace_back(kStore);
            used_ = 0;
        }
        bucket.next = stores_.back().data() + used_;
        bucket.blocks.push_back(bucket.next);
        bucket.free = kBlock;
        used_ += kBlock;
    }

    std::array<Bucket, 256> buckets_;
    std::vector<LargeArray<NamedRead>> stores_;
    std::size_t used_ = 0;  // of the last store
};

// Reads looked up together: the index's entries of all, then their candidates.
constexpr std::size_t kLookups = 32;

// How a parse's reads are placed: `at[p]` becomes 1 + `tag` + the parse's cluster number, and a
// read the reference lacks is kept with `tag` + that number as its cluster.
struct Parse {
    const BucketedReads* reads;
    std::uint32_t tag;
};

// A reference read met again after it was placed: its place, and the cluster of the repeat as
// its parse numbers it.
struct Repeat {
    std::uint64_t place;
    std::uint32_t cluster;
};

// Where the repeats of reference reads go. Parsed in order, a place keeps the lowest cluster at
// once; parsed in ranges, the ranges' own numbers do not order the input's, so the repeats of
// each bucket are kept, to be settled once the ranges are renumbered.
using Repeats = std::array<std::vector<Repeat>, 256>;

// Places bucket b's reads of the parses; true if a read is listed twice. Bucket b's places are
// its own, so no other task writes them, nor bucket b of `repeats`.
bool placeBucket(std::span<const Parse> parses, std::size_t b, const ReferenceIndex& reference,
                 PlacedRun& out, std::uint64_t& placedReads, Repeats* repeats) {
    std::uint32_t* const at = out.at.data();
    std::vector<NamedRead>& extra = out.extra[b];
    std::array<ReferenceIndex::Candidates, kLookups> where;
    std::uint64_t placed = 0;  // counted here: the buckets' counts share cache lines
    // The bucket's reference reads read once in order first: the lookups then find them in the
    // caches, most of them. The sum is kept only so that the reading is not left out.
    [[maybe_unused]] const volatile std::uint64_t warmed = reference.warm(b);
    bool repeated = false;
    for (const Parse& parse : parses) {
        parse.reads->forEach(b, [&](std::span<const NamedRead> reads) {
            for (std::size_t from = 0; from < reads.size(); from += kLookups) {
                const std::size_t count = std::min(kLookups, reads.size() - from);
                for (std::size_t i = 0; i < count; ++i)
                    reference.prefetch(reads[from + i].high);
                for (std::size_t i = 0; i < count; ++i) {
                    where[i] = reference.candidates(reads[from + i].high);
                    __builtin_prefetch(where[i].first);
                    __builtin_prefetch(
                        at + where[i].bucketStart + (where[i].first - where[i].bucket), 1);
                }
                for (std::size_t i = 0; i < count; ++i) {
                    NamedRead read = reads[from + i];
                    read.cluster += parse.tag;
                    const std::uint64_t place = ReferenceIndex::find(where[i], read);
                    if (place == ReferenceIndex::kAbsent) {
                        extra.push_back(read);
                    } else if (at[place] != 0) {
                        repeated = true;
                        if (repeats != nullptr) {
                            (*repeats)[b].push_back(Repeat{place, read.cluster});
                        } else {
                            at[place] = std::min(at[place], read.cluster + 1);
                        }
                    } else {
                        at[place] = read.cluster + 1;
                        ++placed;
                    }
                }
            }
        });
    }
    placedReads += placed;
    return repeated;
}

// Places the reads of the parses, a task for each bucket; true if a read is listed twice.
bool place(std::span<const Parse> parses, ThreadPool& pool, unsigned priority,
           const ReferenceIndex& reference, PlacedRun& out, Repeats* repeats) {
    std::array<std::uint64_t, 256> placed{};
    std::array<char, 256> repeated{};  // by bucket; not vector<bool>, whose bits share words
    pool.run(256, priority, [&](std::size_t b) {
        repeated[b] = placeBucket(parses, b, reference, out, placed[b], repeats);
    });
    for (const std::uint64_t reads : placed)
        out.reads += reads;
    return std::find(repeated.begin(), repeated.end(), 1) != repeated.end();
}

// Each bucket of reads that the reference lacks sorted, a read listed twice kept once in its
// lowest cluster, as tasks of the pool; true if a read was listed twice.
bool sortExtra(ThreadPool& pool, unsigned priority, PlacedRun& out) {
    std::array<char, 256> repeated{};
    pool.run(256, priority, [&](std::size_t b) {
        std::vector<NamedRead>& bucket = out.extra[b];
        std::sort(bucket.begin(), bucket.end(), [](const NamedRead& x, const NamedRead& y) {
            return x < y || (x.sameRead(y) && x.cluster < y.cluster);
        });
        const auto last =
            std::unique(bucket.begin(), bucket.end(),
                        [](const NamedRead& x, const NamedRead& y) { return x.sameRead(y); });
        repeated[b] = last != bucket.end();
        bucket.erase(last, bucket.end());
    });
    for (const std::vector<NamedRead>& bucket : out.extra)
        out.reads += bucket.size();
    return std::find(repeated.begin(), repeated.end(), 1) != repeated.end();
}

// Takes each range's clusters, told apart by the range's tag in the top `localBits`, to the
// input's numbers, as tasks of the pool.
// A reference read placed more than once keeps its lowest cluster, as the input numbers it.
void renumber(const std::vector<std::vector<std::uint32_t>>& clusterOf, unsigned localBits,
              const Repeats& repeats, ThreadPool& pool, unsigned priority, PlacedRun& out) {
    const std::uint32_t local = (1u << localBits) - 1;  // two ranges or more: below 32 bits
    const auto number = [&](std::uint32_t code) {
        return clusterOf[code >> localBits][code & local];
    };
    std::uint32_t* at = out.at.data();
    const std::uint64_t places = out.at.size();
    const unsigned tasks = pool.threads();
    pool.run(tasks, priority, [&](std::size_t t) {
        for (std::uint64_t p = places * t / tasks; p < places * (t + 1) / tasks; ++p) {
            if (at[p] != 0) at[p] = number(at[p] - 1) + 1;
        }
    });
    for (const std::vector<Repeat>& bucket : repeats) {
        for (const Repeat& repeat : bucket)
            at[repeat.place] = std::min(at[repeat.place], number(repeat.cluster) + 1);
    }
    for (std::vector<NamedRead>& bucket : out.extra) {
        for (NamedRead& read : bucket)
            read.cluster = number(read.cluster);
    }
}

// For a run from standard input or a pipe that cannot be placed, which the caller could not
// read again: a reference bucket of 2^32 reads, or 2^32 - 1 clusters.
[[noreturn]] void failUnplaceable(const Input& input) {
    throw InputError(input.path == kStandardInputPath ? kStandardInputName : input.path,
                     "too many reads or clusters to place on the reference; read the input "
                     "from a file");
}

}  // namespace

std::optional<PlacedRun> placeNamedReads(const Input& input, const TableRules& table,
                                         ThreadPool& pool, unsigned priority,
                                         SharedProgress& progress, const NoteSink& note,
                                         bool keepClusterNames, const AwaitReference& reference,
                                         std::uint64_t splitFrom) {
    std::vector<std::string> notes;  // said only when the run is placed, or before its error
    const NoteSink hold = [&](const std::string& message) { notes.push_back(message); };
    PlacedRun out;
    out.name = input.name;
    // The reference, once it is read; until then the run is parsed, not placed.
    const ReferenceIndex* index = nullptr;
    struct Abandoned {};  // the reference failed, or cannot be placed on
    const auto awaitIndex = [&] {
        if (index == nullptr) {
            index = reference();
            if (index == nullptr || !index->usable()) throw Abandoned{};
        }
        if (out.at.size() != index->reads())
            out.at = LargeArray<std::uint32_t>::zeroed(index->reads());
        return index;
    };

    // In ranges, a place holds the range's tag in its top bits beside the range's own number,
    // which must leave room for the 1 added to it.
    unsigned localBits = 32;
    bool numbered = true;   // every range's numbers fit below its tag
    bool repeated = false;  // a read listed twice
    Repeats repeats;        // of reference reads, parsed in ranges
    const auto afterWave = [&](std::size_t first, std::size_t last, auto& parsed) {
        std::vector<Parse> parses;
        for (std::size_t r = first; r < last; ++r) {
            numbered = numbered && parsed[r].clusters.count() < (std::uint64_t{1} << localBits) - 1;
            parses.push_back(Parse{&parsed[r].sink, static_cast<std::uint32_t>(r << localBits)});
        }
        if (numbered)
            repeated = place(parses, pool, priority, *awaitIndex(), out, &repeats) || repeated;
        // The next wave's ranges take this one's memory; the last wave gives it back.
        for (std::size_t r = first; r < last; ++r)
            parsed[r].sink.clear(last < parsed.size());
    };
    try {
        std::optional<RangesParsed<BucketedReads>> ranged = parseInRanges<BucketedReads>(
            input, table, pool, priority, splitFrom, progress, hold, keepClusterNames,
            [&](std::size_t, std::size_t ranges) {
                localBits = 32 - static_cast<unsigned>(std::bit_width(ranges - 1));
                return BucketedReads();
            },
            out, kWaves, afterWave);
        if (ranged) {
            // Only a regular file is parsed in ranges: it can be read again in order.
            if (!numbered) return std::nullopt;
            // Before renumbering, a read's cluster still tells its range by the top bits.
            out.firstExtraRange = ranged->plan.ends.size();
            for (const std::vector<NamedRead>& bucket : out.extra) {
                for (const NamedRead& read : bucket)
                    out.firstExtraRange =
                        std::min<std::size_t>(out.firstExtraRange, read.cluster >> localBits);
            }
            out.plan = std::move(ranged->plan);
            renumber(ranged->clusterOf, localBits, repeats, pool, priority, out);
        } else {
            // A range that failed may have placed reads before it did.
            notes.clear();
            out = PlacedRun();
            out.name = input.name;
            repeated = false;
            repeats = {};
            BucketedReads reads =
                parseInOrder(input, table, progress, hold, keepClusterNames, BucketedReads(), out);
            // A place holds 1 + its read's cluster, 0 for a read that the run lacks.
            const Parse parse{&reads, 0};
            if (out.clusters == std::numeric_limits<std::uint32_t>::max()) {
                if (!rereadable(input)) failUnplaceable(input);
                return std::nullopt;
            }
            repeated = place(std::span<const Parse>(&parse, 1), pool, priority, *awaitIndex(), out,
                             nullptr);
        }
    } catch (const Abandoned&) {
        // Nothing for the caller to read again from standard input or a pipe, but where the
        // reference failed, which ends the call.
        if (index != nullptr && !rereadable(input)) failUnplaceable(input);
        return std::nullopt;
    }
    repeated = sortExtra(pool, priority, out) || repeated;
    for (const std::string& message : notes)
        note(message);
    if (repeated) {
        if (formatEntry(input.format).listsEachReadOnce) failOnRepeatedRead(input, table);
        note(repeatedReadsWarning(input.name, out.memberships - out.reads));
    }
    return out;
}

std::optional<PlacedRun> placeNamedReads(const Input& input, const TableRules& table,
                                         ThreadPool& pool, unsigned priority,
                                         SharedProgress& progress, const NoteSink& note,
                                         bool keepClusterNames, const ReferenceIndex& reference,
                                         std::uint64_t splitFrom) {
    return placeNamedReads(
        input, table, pool, priority, progress, note, keepClusterNames,
        [&reference] { return &reference; }, splitFrom);
}

}  // namespace clusterscore::report
