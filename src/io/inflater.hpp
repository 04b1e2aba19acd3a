// One gzip member at a time, over whichever inflation library the build uses.
//
// `Inflater::inflate` inflates from `in` into `out`, advancing both past what it used and
// filled. It checks the gzip header and the trailer's CRC and length, and says when the member
// is complete (`memberEnd`; `in` then starts at what follows it) or when the data is not valid
// gzip (`corrupt`). `startMember` readies it for the next member of a multi-member file. The
// two implementations (isa-l's igzip, zlib) are chosen at configure time and behave the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace clusterscore {

struct InflateBuffers {
    const std::uint8_t* in;
    std::size_t inSize;
    std::uint8_t* out;
    std::size_t outSize;
};

class Inflater {
  public:
    enum class Status { progress, memberEnd, corrupt };

    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    void startMember();
    Status inflate(InflateBuffers& buffers);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace clusterscore
