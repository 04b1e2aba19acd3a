/*
 * Groups one input's reads by cluster with a counting sort. Batches pass through `resolve`,
 * `numberReads` and `record`, which appends each membership to two parallel columns,
 * `memberCluster_` and `memberRead_`, that share one index. `finish` comes after the last
 * `record`, since it sorts those columns into the result and empties them.
 */
#include "names/clustering.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "io/escape.hpp"
#include "io/file_error.hpp"
#include "names/reads_file.hpp"

namespace clusterscore {

ClusteringBuilder::ClusteringBuilder(ReadNames& names, NameRules rules, InputFormat format,
                                     std::string path)
    : names_(names), rules_(std::move(rules)), format_(format), path_(std::move(path)) {}

void ClusteringBuilder::fail(std::uint64_t line, const std::string& what) const {
    throw InputError(path_, line, what);
}

std::uint32_t ClusteringBuilder::numberOf(std::string_view read, std::uint64_t line,
                                          const Fingerprint& key) {
    if (!rules_.fixedNames) return names_.add(read, key);
    // With fixed names a read is only looked up, never added. `fail` does not return, so `known`
    // holds a value at the dereference below.
    const auto known = names_.find(key);
    if (!known) fail(line, notInReadsFile(read, rules_.readsPath, format_));
    return *known;
}

std::uint32_t ClusteringBuilder::clusterOf(const Membership& membership) {
    // A cluster of its own takes the next index without entering `clusterKeys_`, so no later key
    // can join it.
    if (membership.ownCluster) {
        lastKey_.clear();
        return clusterCount_++;
    }
    // Most formats list a cluster's members one after another: skip the lookup then.
    if (clusterCount_ > 0 && !lastKey_.empty() && membership.cluster == lastKey_) {
        return lastCluster_;
    }
    // The table stores `clusterCount_` as the index of a new key, and the count grows only then:
    // keys A, B, A give 0, 1, 0. An empty `lastKey_` stands for no key, so an empty cluster name
    // takes this path each time.
    bool added = false;
    const std::uint32_t cluster =
        clusterKeys_.findOrAdd(fingerprintOf(membership.cluster), clusterCount_, added);
    if (added) ++clusterCount_;
    lastKey_.assign(membership.cluster);
    lastCluster_ = cluster;
    return cluster;
}

std::uint64_t ClusteringBuilder::lineOfMembership(std::uint64_t index) const {
    const auto after =
        std::upper_bound(lineJumps_.begin(), lineJumps_.end(), index,
                         [](std::uint64_t i, const std::pair<std::uint64_t, std::uint64_t>& jump) {
                             return i < jump.first;
                         });
    const auto& jump = *(after - 1);  // the first membership always starts a jump
    return jump.second + (index - jump.first);
}

void ClusteringBuilder::noteListed(std::string_view name, std::uint64_t line, std::uint32_t read) {
    // Read 70 is bit 6 of word 1. Growing to at least twice the size keeps rising read numbers
    // from causing a resize at every new word.
    const std::size_t word = read >> 6;
    if (word >= listed_.size()) listed_.resize(std::max(word + 1, 2 * listed_.size()), 0);
    const std::uint64_t bit = std::uint64_t{1} << (read & 63);
    if ((listed_[word] & bit) == 0) {
        listed_[word] |= bit;
        ++counts_.reads;
        if (read < rules_.referenceReads) {
            ++counts_.referenceReadsSeen;
        } else if (counts_.outsideReference++ == 0) {
            counts_.firstOutside = name;
        }
        return;
    }
    if (formatEntry(format_).listsEachReadOnce) {
        // This scan runs only on the way to an error. It ends because `record` pushed the read's
        // earlier membership after its bit was set; the present one is not pushed yet, so `first`
        // is the earlier one.
        std::uint64_t first = 0;
        while (memberRead_[first] != read)
            ++first;
        fail(line, "read " + quoteBytes(name) + " listed twice (first on line " +
                       std::to_string(lineOfMembership(first)) + ")" +
                       std::string(formatEntry(format_).repeatHint));
    }
    if (repeatedReads_++ == 0) firstRepeated_ = name;
}

void ClusteringBuilder::resolve(std::span<const Membership> batch, ResolvedBatch& into) {
    for (const Membership& membership : batch) {
        // Names are kept as offsets because `into.names` may move as it grows. The start is taken
        // before the append below, and the read number stays 0 until `numberReads`.
        into.items.push_back(ResolvedBatch::Item{
            fingerprintOf(membership.read), membership.line, clusterOf(membership), 0,
            static_cast<std::uint32_t>(into.names.size()),
            static_cast<std::uint32_t>(membership.read.size())});
        into.names.append(membership.read);
    }
}

void ClusteringBuilder::numberReads(ResolvedBatch& batch) {
    // Each lookup prefetches the one kAhead places on, so that the table's cache misses
    // overlap.
    constexpr std::size_t kAhead = 32;
    const std::size_t count = batch.items.size();
    // The loop below prefetches only from item `kAhead` on, so the first ones are fetched here.
    for (std::size_t i = 0; i < std::min(count, kAhead); ++i)
        names_.prefetch(batch.items[i].key);
    try {
        // `batch.numbered` is itself the loop counter, so an exception leaves it at the failing
        // item: if the third fails, it is 2 and `record` takes just the first two.
        for (; batch.numbered < count; ++batch.numbered) {
            const std::size_t i = batch.numbered;
            if (i + kAhead < count) names_.prefetch(batch.items[i + kAhead].key);
            ResolvedBatch::Item& item = batch.items[i];
            item.read = numberOf(batch.name(item), item.line, item.key);
        }
    } catch (...) {
        // Kept rather than thrown, because `record` may still find a read listed twice on an
        // earlier line, and that error must come first.
        batch.error = std::current_exception();
    }
}

void ClusteringBuilder::record(const ResolvedBatch& batch) {
    for (std::size_t i = 0; i < batch.numbered; ++i) {
        const ResolvedBatch::Item& item = batch.items[i];
        const std::string_view name = batch.name(item);
        if (memberRead_.size() == 0) counts_.firstRead = name;
        if (item.line != lastLine_ + 1 || lineJumps_.empty()) {
            lineJumps_.emplace_back(memberRead_.size(), item.line);
        }
        lastLine_ = item.line;
        noteListed(name, item.line, item.read);
        memberCluster_.push_back(item.cluster);
        memberRead_.push_back(item.read);
    }
    if (batch.error) std::rethrow_exception(batch.error);
}

std::optional<std::uint32_t> ClusteringBuilder::firstLacking() const {
    const std::uint64_t reads = rules_.referenceReads;
    for (std::uint64_t word = 0; word * 64 < reads; ++word) {
        // `listed_` reaches only as far as the highest reads listed, so words past its end count
        // as all missing.
        const std::uint64_t listed = word < listed_.size() ? listed_[word] : 0;
        if (listed == ~std::uint64_t{0}) continue;
        // The run of ones from bit 0 ends at the lowest read not listed: 0b0111 gives 3. In the
        // last word that may lie past the reference: with 70 reads all listed and none beyond, it
        // gives 70, and nothing is lacking.
        const std::uint64_t read = word * 64 + static_cast<unsigned>(std::countr_one(listed));
        if (read < reads) return static_cast<std::uint32_t>(read);
        break;
    }
    return std::nullopt;
}

Clustering ClusteringBuilder::finish() {
    Clustering result;
    const std::uint64_t total = memberRead_.size();
    result.clusterEnd.assign(clusterCount_, 0);
    for (std::uint64_t i = 0; i < total; ++i)
        ++result.clusterEnd[memberCluster_[i]];
    std::vector<std::uint64_t> next(clusterCount_);
    std::uint64_t sum = 0;
    // Turns sizes into bounds: sizes 2, 3, 1 give starts 0, 2, 5 in `next` and ends 2, 5, 6 in
    // `clusterEnd`.
    for (std::uint32_t c = 0; c < clusterCount_; ++c) {
        next[c] = sum;
        sum += result.clusterEnd[c];
        result.clusterEnd[c] = sum;
    }
    result.reads.resize(total);
    constexpr std::uint64_t kBlock = ChunkedArray<std::uint32_t>::kBlock;
    for (std::uint64_t i = 0; i < total; ++i) {
        // Going through memberships in file order keeps each cluster's reads in that order.
        result.reads[next[memberCluster_[i]]++] = memberRead_[i];
        // Entries up to `i` are already copied, so a filled block of both columns can go.
        if ((i + 1) % kBlock == 0) {
            memberCluster_.release(i + 1);
            memberRead_.release(i + 1);
        }
    }
    memberCluster_ = {};
    memberRead_ = {};
    result.repeatedReads = repeatedReads_;
    result.firstRepeated = std::move(firstRepeated_);
    // Set only here, so `counts()` shows no clusters before `finish`. `listed_` is left alone, and
    // `firstLacking` still works afterwards.
    counts_.clusters = clusterCount_;
    return result;
}

}  // namespace clusterscore
