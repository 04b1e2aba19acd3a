// One input's clusters, with read names turned into identifiers.
//
// `ClusteringBuilder` takes the memberships of one input in file order. Clusters keep the order
// of their first member, reads the order of their lines. Names get their numbers from `names`:
// with a reads file (`namesFixed`) a name must already be there, otherwise a new name is
// numbered after all names seen so far in the call. A read listed twice in one input is an
// error for every format but VSEARCH's --uc, whose search modes can report one query in several
// clusters; there the repeat is kept (the scorer counts both) and counted for a warning. Errors
// throw `InputError("PATH:LINE: reason")`. For CD-HIT input they say that CD-HIT cuts names at
// 19 characters unless run with -d 0 when that may be the cause.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/cluster_formats.hpp"
#include "convert/read_names.hpp"

namespace clusterscore {

struct Clustering {
    // The reads of cluster c are reads[clusterEnd[c - 1] .. clusterEnd[c]) (from 0 for c = 0).
    std::vector<std::uint32_t> reads;
    std::vector<std::uint64_t> clusterEnd;
    std::uint64_t repeatedReads = 0;  // memberships kept for a read already listed
    std::string firstRepeated;        // the name of the first such read
};

class ClusteringBuilder {
  public:
    ClusteringBuilder(ReadNames& names, bool namesFixed, InputFormat format, std::string path,
                      std::string readsPath);

    void add(const Membership& membership);
    Clustering finish();

  private:
    [[noreturn]] void fail(const Membership& membership, const std::string& what) const;

    ReadNames& names_;
    bool namesFixed_;
    InputFormat format_;
    std::string path_;
    std::string readsPath_;
    ReadNames clusterKeys_;                  // numbered in order of first appearance
    std::vector<std::uint32_t> keyCluster_;  // cluster index by key number
    std::uint32_t clusterCount_ = 0;
    std::vector<std::uint64_t> listedOnLine_;  // by read number; 0 = not yet in this input
    std::vector<std::uint32_t> memberCluster_;
    std::vector<std::uint32_t> memberRead_;
    std::uint64_t repeatedReads_ = 0;
    std::string firstRepeated_;
};

}  // namespace clusterscore
