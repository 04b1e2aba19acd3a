// Reading one regular file in byte ranges, several ranges at once.
//
// `FileRanges::open(path)` opens `path` as io/input_file.hpp does and returns it when its content
// can be read in ranges: a regular file that does not start with the gzip magic (1f 8b), whose
// content is then the file's own bytes. Anything else gives nothing, for the caller to read it
// in order through io/open_input.hpp, which gives the error of a path that cannot be read: a
// compressed file, a path that cannot be opened, and what is not a regular file, which is told
// before it is opened (a named pipe is never opened here, so its writer is left alone).
//
// `cutsAfterLineFeeds(parts)` splits the file into at most `parts` ranges of about equal size,
// each but the last ending just after a line feed, so that every range holds whole lines; it
// returns the ranges' ends in ascending order, none empty, the last the file's size. `reader(begin,
// end)` yields the bytes [begin, end), read with pread(2) so that readers on several threads share
// the one descriptor (which stays open while a reader or the `FileRanges` lives); it throws
// `InputError("PATH: reason")` when a read fails or the file ends before `end`. `unchanged()`
// says whether the file still has the size and modification time that it had when opened,
// which a reader in order checks at the end of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "io/byte_source.hpp"
#include "io/input_file.hpp"

namespace clusterscore {

class FileRanges {
  public:
    static std::optional<FileRanges> open(const std::string& path);

    std::uint64_t size() const { return file_->openedSize; }
    std::vector<std::uint64_t> cutsAfterLineFeeds(std::size_t parts) const;
    ByteReader reader(std::uint64_t begin, std::uint64_t end) const;
    bool unchanged() const;

  private:
    explicit FileRanges(std::shared_ptr<const InputFile> file) : file_(std::move(file)) {}

    std::shared_ptr<const InputFile> file_;
};

}  // namespace clusterscore
