// A filter of a set of reads by their fingerprints, for reading a file again in search of them.
//
// One bit for each value of the 24 bits of a fingerprint's `high` below its bucket's byte, set
// for the reads added: a read whose bit is clear is not one of them, on one probe of these
// 2 MiB, and only the others need looking up among the set's sorted reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace clusterscore::report {

class FingerprintFilter {
  public:
    static constexpr unsigned kBits = 24;

    void add(std::uint64_t high) {
        bits_[slot(high) >> 6] |= std::uint64_t{1} << (slot(high) & 63);
    }
    bool mayHold(std::uint64_t high) const {
        return ((bits_[slot(high) >> 6] >> (slot(high) & 63)) & 1) != 0;
    }

  private:
    static std::size_t slot(std::uint64_t high) {
        return static_cast<std::size_t>(high & ((std::uint64_t{1} << kBits) - 1));
    }
    std::vector<std::uint64_t> bits_ = std::vector<std::uint64_t>(std::size_t{1} << (kBits - 6), 0);
};

}  // namespace clusterscore::report
