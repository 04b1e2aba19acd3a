// One input's clusters, with read names turned into identifiers.
//
// `ClusteringBuilder` takes the memberships of one input in file order, a batch at a time: it
// fingerprints the batch's names and prefetches their table entries before numbering them, so
// that the memory latencies of a batch overlap. Clusters keep the order of their first member,
// reads the order of their lines. Names get their numbers from `names`: with `fixedNames` a name
// must already be there, otherwise a new name is numbered after all names seen so far. A read
// listed twice in one input is an error for every format but VSEARCH's --uc, whose search modes
// can report one query in several clusters; there the repeat is kept (the scorer counts both)
// and counted for a warning. Errors throw `InputError("PATH:LINE: reason")`; for CD-HIT input
// they say that CD-HIT cuts names at 19 characters unless run with -d 0 when that may be the
// cause. The builder also counts what the summary line of the input reports: its reads, its
// clusters, and how they compare with the reference, the first `referenceReads` numbers (the
// reads file, an earlier call's numbering or the first input).
//
// Memberships take 8 bytes each while the input is read; `finish` puts them in cluster order (4
// bytes each), freeing them as it goes.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "names/cluster_formats.hpp"
#include "names/read_names.hpp"
#include "util/chunked_array.hpp"
#include "util/fingerprint_table.hpp"

namespace clusterscore {

struct Clustering {
    // The reads of cluster c are reads[clusterEnd[c - 1] .. clusterEnd[c]) (from 0 for c = 0).
    std::vector<std::uint32_t> reads;
    std::vector<std::uint64_t> clusterEnd;
    std::uint64_t repeatedReads = 0;  // memberships kept for a read already listed
    std::string firstRepeated;        // the name of the first such read
};

// How one input compares with the reference.
struct InputCounts {
    std::uint64_t reads = 0;  // distinct reads
    std::uint64_t clusters = 0;
    std::uint64_t outsideReference = 0;  // reads that the reference lacks
    std::string firstOutside;            // the first of them
    std::uint64_t referenceReadsSeen = 0;
    std::string firstRead;     // the first read's name
    std::string firstLacking;  // a reference read that the input lacks, when known (see summaries)
};

// Memberships with their clusters numbered and their reads fingerprinted, holding copies of the
// read names, so that they can be numbered on another thread than the one that parsed them.
struct ResolvedBatch {
    struct Item {
        Fingerprint key;
        std::uint64_t line;
        std::uint32_t cluster;
        std::uint32_t read;  // set by `ClusteringBuilder::numberReads`
        std::uint32_t nameStart;
        std::uint32_t nameLength;
    };
    std::vector<Item> items;
    std::string names;
    std::size_t numbered = 0;  // items whose read is numbered
    std::exception_ptr error;  // why the next one could not be, if one could not
    std::string_view name(const Item& item) const {
        return std::string_view(names).substr(item.nameStart, item.nameLength);
    }
    void clear() {
        items.clear();
        names.clear();
        numbered = 0;
        error = nullptr;
    }
};

struct NameRules {
    bool fixedNames = false;           // names must be in `names` already (a reads file)
    std::uint64_t referenceReads = 0;  // numbers below this are the reference's reads
    std::string readsPath;             // named in the error for a name missing from it
};

class ClusteringBuilder {
  public:
    ClusteringBuilder(ReadNames& names, NameRules rules, InputFormat format, std::string path);

    // Memberships are added in three steps, which `parseAndNumber` (convert/input_pipeline.hpp)
    // runs on three threads in turn: `resolve` appends the batch to `into`, numbering its
    // clusters; `numberReads` numbers its reads in
    // the table of names, up to the first that fails, whose error it keeps in the batch;
    // `record` adds the numbered ones to the clustering and the counts, then throws the kept
    // error, so that errors come in file order. Calls of each step must come in file order;
    // each step touches only its own part of the builder, so the three may run at once on
    // different batches.
    void resolve(std::span<const Membership> batch, ResolvedBatch& into);
    void numberReads(ResolvedBatch& batch);
    void record(const ResolvedBatch& batch);
    Clustering finish();
    const InputCounts& counts() const { return counts_; }
    // The lowest reference number that the input does not list, when it lacks one: the first
    // such read in the reference's order. One pass over a bit a reference read.
    std::optional<std::uint32_t> firstLacking() const;

  private:
    [[noreturn]] void fail(std::uint64_t line, const std::string& what) const;
    std::uint32_t numberOf(std::string_view read, std::uint64_t line, const Fingerprint& key);
    std::uint32_t clusterOf(const Membership& membership);
    void noteListed(std::string_view name, std::uint64_t line, std::uint32_t read);
    std::uint64_t lineOfMembership(std::uint64_t index) const;

    ReadNames& names_;
    NameRules rules_;
    InputFormat format_;
    std::string path_;
    FingerprintTable clusterKeys_;  // cluster index by key
    std::string lastKey_;           // the key of the last membership's cluster
    std::uint32_t lastCluster_ = 0;
    std::uint32_t clusterCount_ = 0;
    std::vector<std::uint64_t> listed_;  // bit per read number: listed in this input
    ChunkedArray<std::uint32_t> memberCluster_;
    ChunkedArray<std::uint32_t> memberRead_;
    // (membership index, line) where a membership is not on the line after the previous one
    std::vector<std::pair<std::uint64_t, std::uint64_t>> lineJumps_;
    std::uint64_t lastLine_ = 0;
    std::uint64_t repeatedReads_ = 0;
    std::string firstRepeated_;
    InputCounts counts_;
};

}  // namespace clusterscore
