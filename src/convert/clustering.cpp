/*
 * Numbers the reads and clusters of one input as its memberships arrive, then groups the reads by
 * cluster. Each add() appends one entry to two parallel arrays, memberCluster_ and memberRead_,
 * and finish() sorts them by counting once all are in. The table of names belongs to the caller,
 * so read numbers can carry over between builders, while cluster numbers start at 0 in each.
 */
#include "convert/clustering.hpp"

#include <utility>

#include "io/escape.hpp"
#include "io/file_error.hpp"

namespace clusterscore {

namespace {
const std::string kCdhitHint = "; CD-HIT cuts names at " + std::to_string(kCdhitNameCut) +
                               " characters unless run with -d 0: rerun it with -d 0";
}

ClusteringBuilder::ClusteringBuilder(ReadNames& names, bool namesFixed, InputFormat format,
                                     std::string path, std::string readsPath)
    : names_(names),
      namesFixed_(namesFixed),
      format_(format),
      path_(std::move(path)),
      readsPath_(std::move(readsPath)) {}

void ClusteringBuilder::fail(const Membership& membership, const std::string& what) const {
    throw InputError(path_, membership.line, what);
}

void ClusteringBuilder::add(const Membership& membership) {
    const bool cdhitCut = format_ == InputFormat::cdhit && membership.read.size() == kCdhitNameCut;
    std::uint32_t read = 0;
    if (namesFixed_) {
        const auto known = names_.find(membership.read);
        if (!known) {
            fail(membership, "read " + quoteBytes(membership.read) + " is not in the reads file " +
                                 readsPath_ + (cdhitCut ? kCdhitHint : ""));
        }
        read = *known;
    } else {
        read = names_.add(membership.read);
    }
    // Indexed by read number; 0 means not yet listed, which relies on line numbers starting at 1.
    if (listedOnLine_.size() <= read) listedOnLine_.resize(names_.size(), 0);
    if (listedOnLine_[read] != 0) {
        if (format_ != InputFormat::uc) {
            fail(membership, "read " + quoteBytes(membership.read) +
                                 " listed twice (first on line " +
                                 std::to_string(listedOnLine_[read]) + ")" +
                                 (format_ == InputFormat::cdhit ? kCdhitHint : ""));
        }
        if (repeatedReads_++ == 0) firstRepeated_ = membership.read;
    } else {
        listedOnLine_[read] = membership.line;
    }

    std::uint32_t cluster = clusterCount_;
    if (membership.ownCluster) {
        ++clusterCount_;
    } else {
        const std::uint32_t key = clusterKeys_.add(membership.cluster);
        // A key number equal to the size is a new key. Clusters without a key also use up numbers,
        // hence the mapping: keys A, none, B, A give clusters 0, 1, 2, 0.
        if (key == keyCluster_.size()) {
            keyCluster_.push_back(clusterCount_);
            ++clusterCount_;
        }
        cluster = keyCluster_[key];
    }
    memberCluster_.push_back(cluster);
    memberRead_.push_back(read);
}

Clustering ClusteringBuilder::finish() {
    Clustering result;
    result.clusterEnd.assign(clusterCount_, 0);
    for (const std::uint32_t cluster : memberCluster_)
        ++result.clusterEnd[cluster];
    // Turns sizes into offsets: sizes 2, 1, 1 give starts 0, 2, 3 and ends 2, 3, 4. Filling from
    // the starts in input order keeps each cluster's reads in the order they were added.
    std::uint64_t total = 0;
    std::vector<std::uint64_t> next(clusterCount_);
    for (std::uint32_t c = 0; c < clusterCount_; ++c) {
        next[c] = total;
        total += result.clusterEnd[c];
        result.clusterEnd[c] = total;
    }
    result.reads.resize(total);
    for (std::size_t i = 0; i < memberCluster_.size(); ++i) {
        result.reads[next[memberCluster_[i]]++] = memberRead_[i];
    }
    result.repeatedReads = repeatedReads_;
    result.firstRepeated = std::move(firstRepeated_);
    return result;
}

}  // namespace clusterscore
