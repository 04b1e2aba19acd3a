// One output made in blocks on several threads and written in order.
//
// `writeBlocksInOrder(count, threads, make, write)` calls make(i, text) for every block i in
// [0, count) into an empty text, and write(text) with each block's text in block order, on the
// calling thread. With more than one thread and block, the blocks are made on up to `threads`
// threads of their own, block i on thread i modulo their number, each handing its text to the
// caller (util/bounded_queue.hpp) and making its next block once that text is written, so that
// at most `threads` blocks are held at once; with fewer threads than asked (a limit on
// processes), those there make every block, and with none the caller makes them in turn. The
// first exception of `make` or `write` stops the blocks not yet begun and is rethrown once the
// threads have ended.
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
