// One output made in blocks on several threads and written in order.
//
// `writeBlocksInOrder(count, threads, make, write)` calls make(i, text) for every block i in
// [0, count) on up to `threads` threads (the calling thread among them), each into an empty
// text of its own, and write(text) with each block's text in block order, one call at a time.
// A thread that made a block waits for its turn to write it, so that at most `threads` blocks
// are held at once. The first exception of `make` or `write` stops the blocks not yet begun
// and is rethrown once the threads have ended.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace clusterscore {

void writeBlocksInOrder(std::size_t count, unsigned threads,
                        const std::function<void(std::size_t, std::string&)>& make,
                        const std::function<void(std::string_view)>& write);

}  // namespace clusterscore
