// A named input's reads as its parse gave them, in parts that threads then take apart by
// bucket, to sort them (inputs/named_reads.hpp).
//
// `parseParts` parses an input that names its reads, in ranges of its file as tasks of the pool
// where it splits, and in order otherwise (inputs/named_reads.hpp tells when, and how a range
// that fails is told), into one part a range. A part holds its reads as fingerprints apart in
// `groups` groups of buckets (bucket b in group b * groups / 256), each group in blocks of its
// own, so that a thread can take one group of every part. Memory: 16 bytes a read, freed block by
// block as the groups are drained.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "inputs/named_parse.hpp"
#include "inputs/named_read.hpp"
#include "util/page_block.hpp"

namespace clusterscore::report {

// Reads appended a block at a time and handed on block by block, each block freed as soon as
// it has been handed on (util/page_block.hpp): a part's groups fill side by side while the
// buckets grow, and what they give back must be free memory at once.
class Records {
  public:
    void push_back(NamedRead read) {
        if (used_ == kBlock || blocks_.empty()) {
            blocks_.push_back(pageBlock<NamedRead>(kBlock));
            used_ = 0;
        }
        blocks_.back()[used_++] = read;
    }
    // Hands each block's reads to `take`, in order, freeing each block after it; leaves the
    // records empty.
    template <typename Take>
    void drain(const Take& take) {
        for (std::size_t b = 0; b < blocks_.size(); ++b) {
            take(std::span<const NamedRead>(blocks_[b].get(),
                                            b + 1 == blocks_.size() ? used_ : kBlock));
            blocks_[b].reset();
        }
        blocks_.clear();
        used_ = 0;
    }

  private:
    static constexpr std::size_t kBlock = std::size_t{1} << 16;  // 1 MiB

    std::vector<PageBlock<NamedRead>> blocks_;
    std::size_t used_ = 0;  // of the last block
};

// Reads as one parse gave them, in the order it met them, apart by the thread that is to sort
// their buckets: of `groups` threads, thread g sorts the buckets b with b * groups / 256 == g, and
// reads only its own group of every part. `sizes` counts each bucket's reads; `clusterOf` takes
// the parse's cluster numbers to the input's (empty, they are the input's).
struct Part {
    explicit Part(unsigned groups) : byGroup(groups) {}

    std::vector<Records> byGroup;
    std::array<std::uint64_t, 256> sizes{};
    std::vector<std::uint32_t> clusterOf;

    void file(const Fingerprint* keys, const std::uint32_t* numbers, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            add(namedRead(keys[i], numbers[i]));
    }
    void add(NamedRead read) {
        const std::size_t bucket = read.high >> 56;
        ++sizes[bucket];
        byGroup[bucket * byGroup.size() / 256].push_back(read);
    }
};

// Parses `input` (which has a format) into its parts, the input's counts, names and notes into
// `out`.
std::vector<Part> parseParts(const Input& input, const TableRules& table, ThreadPool& pool,
                             unsigned priority, std::uint64_t splitFrom, SharedProgress& progress,
                             const NoteSink& note, bool keepClusterNames, unsigned groups,
                             InputTally& out);

}  // namespace clusterscore::report
