// What the searches that read an input again for a read's name share (comparing/lacking_reads.hpp,
// comparing/outside_reads.hpp).
//
// `readableAgain` says whether an input can be read a second time: a regular file, not standard
// input or a pipe. `kSplitSearchFrom` is the size from which a table searched from its start is
// searched in ranges side by side. `findRead` finds a fingerprint among reads sorted into
// buckets by their top byte, as the report keeps them. `FirstFindingRange` is shared by the
// ranges of one search: each tells it when it has found what it looks for, and a range after
// the lowest one that has may stop reading, since the first range's find is the one taken.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#include "inputs/input.hpp"
#include "inputs/named_reads.hpp"
#include "io/open_input.hpp"
#include "util/fingerprint.hpp"

namespace clusterscore::report {

inline constexpr std::uint64_t kSplitSearchFrom = std::uint64_t{1} << 20;

inline bool readableAgain(const Input& input) {
    std::error_code error;
    return input.path != kStandardInputPath && std::filesystem::is_regular_file(input.path, error);
}

// The read of `buckets` whose fingerprint is `key`; null when none is.
inline const NamedRead* findRead(const std::array<std::vector<NamedRead>, 256>& buckets,
                                 const Fingerprint& key) {
    const NamedRead read = namedRead(key, 0);
    const std::vector<NamedRead>& bucket = buckets[read.high >> 56];
    const auto at = std::lower_bound(bucket.begin(), bucket.end(), read);
    return at != bucket.end() && at->sameRead(read) ? &*at : nullptr;
}

class FirstFindingRange {
  public:
    void found(std::size_t range) {
        std::size_t lowest = lowest_.load();
        while (range < lowest && !lowest_.compare_exchange_weak(lowest, range)) {
        }
    }
    // Whether an earlier range than `range` has found what it looks for.
    bool after(std::size_t range) const { return range > lowest_.load(std::memory_order_relaxed); }

  private:
    std::atomic<std::size_t> lowest_{std::numeric_limits<std::size_t>::max()};
};

}  // namespace clusterscore::report
