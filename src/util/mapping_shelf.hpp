// Memory mappings put aside for the next request of their exact size, shared by the threads.
//
// `take(bytes)` hands back a mapping of `bytes` that `keep` put aside, or null when there is none;
// `keep(memory, bytes, limit)` puts one aside unless the shelf would then hold more than `limit`
// bytes in all, and says whether it did. The shelf only holds the addresses: what their pages
// hold, and whether they are resident, is the caller's business (see util/large_buffer.hpp and
// util/page_block.hpp).
#pragma once

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace clusterscore {

class MappingShelf {
  public:
    void* take(std::size_t bytes);
    bool keep(void* memory, std::size_t bytes, std::size_t limit) noexcept;

  private:
    std::mutex lock_;
    std::vector<std::pair<void*, std::size_t>> mappings_;
    std::size_t bytes_ = 0;
};

}  // namespace clusterscore
