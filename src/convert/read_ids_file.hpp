// Reading the read_ids.tsv of an earlier call, to number reads as it did.
//
// `readEarlierReadIds` adds the names of a read_ids.tsv ("IDENTIFIER<TAB>NAME" lines, as
// clusterscore-convert writes them) to `names`, which must be empty, so that each name gets the
// identifier the earlier call gave it; names that a later input adds are numbered after them.
// Identifiers must run 0, 1, 2, ... in order, written as `identifierText` writes them. A UTF-8
// byte-order mark at the start is skipped, and so are empty lines. It returns the first name
// (empty when there is none). A line out of order or not of that shape, an empty name, a name
// listed twice or a line longer than 1 MiB (io/line_scanner.hpp) throws
// `InputError("PATH:LINE: reason")`: the first such line of the file, whatever thread meets it.
// The sink of `names` is told each name in number order, as `ReadNames::add` would tell it.
//
// Since each line carries its own number, the names need not be numbered one after another: past
// its first lines (`ReadIdsThreads::inlineLines`), the file is read on the calling thread and
// handed out in batches to a few threads, each of which checks and fingerprints every so many
// batches and adds the names of its own shards of the table (names/read_names.hpp) from every
// batch, in file order. Reading, checking and the table's memory latencies so overlap. Lines
// past number 2^32 - 1 are read on the calling thread alone again, as `ReadNames::add` refuses
// them, and so is the whole file where the threads cannot be started.
//
// `ReadIdsCopy` copies the bytes of such a file, as they are read (`add`, then `finish` at its
// end), into the read_ids.tsv of a call that continues it, written clean whatever form it came
// in: no byte-order mark, every line ended by a line feed alone, no carriage return at the end of
// a line. A line's name is then what `readEarlierReadIds` read from it, and the next call reads
// the same names. Bytes without a carriage return, past the start, are passed on as they came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "io/byte_source.hpp"
#include "names/read_names.hpp"

namespace clusterscore {

// How a read_ids.tsv is shared among threads. Tests make batches small and start the threads
// at once, to take the threaded path with little input.
struct ReadIdsThreads {
    std::uint64_t inlineLines = 4096;  // lines read on the calling thread alone, before any other
    std::size_t batchLines = 8192;     // lines handed out at a time
    unsigned threads = 0;              // threads that check and add the names; 0: by the cores
};

std::string readEarlierReadIds(const ByteReader& read, const std::string& path, ReadNames& names,
                               const ReadIdsThreads& threading = {});

class ReadIdsCopy {
  public:
    using Write = std::function<void(std::string_view)>;
    explicit ReadIdsCopy(Write write) : write_(std::move(write)) {}

    void add(std::string_view bytes);
    void finish();

  private:
    void put(std::string_view bytes);
    void putCarriageReturns();

    Write write_;
    std::size_t markMatched_ = 0;      // bytes of a byte-order mark met at the start
    bool started_ = false;             // past the byte-order mark, or sure there is none
    std::size_t carriageReturns_ = 0;  // held back: they end what came so far
    char last_ = '\n';                 // the last byte written
};

}  // namespace clusterscore
