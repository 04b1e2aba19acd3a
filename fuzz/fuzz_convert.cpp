// libFuzzer targets for clusterscore-convert's input formats, one binary per format
// (CLUSTERSCORE_FUZZ_FORMAT names it: cdhit, uc, mmseqs, truth, truth-rev, or reads for a
// FASTA or FASTQ reads file).
//
// Byte 0 of an input picks the size of the pieces the file is handed over in (1 to 2^(b % 12)
// bytes); the rest is the file. Each file is read twice, as the tool reads it: whole, through
// the read-ahead and the pipeline as they take a small input (on the calling thread), and in
// pieces through the pipeline's threads, which a small input would not reach (and one time in
// sixteen, when byte 0's top four bits are set, through the read-ahead's thread too, whose
// start costs more than the rest of the reading). Both
// readings must give the same clusters and read names, or the same error, and an error's
// message must be one line of printable ASCII. Anything else, or any sanitizer report, is a
// finding. The pipeline's threads are started once and serve every input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "io/file_error.hpp"
#include "io/read_ahead.hpp"
#include "names/cluster_formats.hpp"
#include "names/clustering.hpp"
#include "names/input_pipeline.hpp"
#include "names/read_names.hpp"
#include "names/reads_file.hpp"

namespace {

using namespace clusterscore;

struct Reading {
    std::string error;  // empty when the file was read
    std::vector<std::string> names;
    std::vector<std::uint32_t> reads;
    std::vector<std::uint64_t> clusterEnd;
};

ByteReader piecesOf(std::string_view text, std::size_t piece) {
    return [text, piece, offset = std::size_t{0}](char* buffer, std::size_t capacity) mutable {
        const std::size_t take = std::min({piece, capacity, text.size() - offset});
        std::memcpy(buffer, text.data() + offset, take);
        offset += take;
        return take;
    };
}

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "finding: %s\n", what.c_str());
    std::abort();
}

// How a reading takes its input.
struct Path {
    std::size_t piece;       // bytes per read of the source
    bool threadedRead;       // through the read-ahead's thread
    std::size_t inlineUpTo;  // the pipeline's bound for an input read on the calling thread
};

Reading readAs(std::string_view text, const Path& path) {
    Reading reading;
    ReadNames names(
        [&reading](std::uint32_t, std::string_view name) { reading.names.emplace_back(name); });
    const std::string format = CLUSTERSCORE_FUZZ_FORMAT;
    const ByteReader read = path.threadedRead ? readAhead(piecesOf(text, path.piece), 0)
                                              : readAhead(piecesOf(text, path.piece));
    try {
        if (format == "reads") {
            readReadNames(read, "in", names);
        } else {
            const std::optional<InputFormat> parsed = formatNamed(format);
            if (!parsed) finding("unknown format " + format);
            ClusteringBuilder builder(names, NameRules{}, *parsed, "in");
            parseAndNumber(*parsed, read, "in", HeaderRule::detect, builder, path.inlineUpTo);
            Clustering clustering = builder.finish();
            reading.reads = std::move(clustering.reads);
            reading.clusterEnd = std::move(clustering.clusterEnd);
        }
    } catch (const InputError& error) {
        reading.error = error.what();
        reading.names.clear();  // how far numbering got before the error is not compared
        if (reading.error.empty()) finding("an empty error message");
        for (const unsigned char c : reading.error) {
            if (c < 0x20 || c >= 0x7f) finding("a message with byte " + std::to_string(c));
        }
        return reading;
    }
    if (reading.names.size() != names.size()) finding("a name that reached no sink");
    // Every cluster ends after the one before, the last at the end of the reads, and every read
    // is a name that was numbered.
    std::uint64_t start = 0;
    for (const std::uint64_t end : reading.clusterEnd) {
        if (end <= start) finding("an empty or misordered cluster");
        start = end;
    }
    if (start != reading.reads.size()) finding("clusters that do not cover the reads");
    for (const std::uint32_t read : reading.reads) {
        if (read >= names.size()) finding("a read that was never named");
    }
    return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + (std::size_t{data[0]} % (std::size_t{1} << (data[0] % 12)));
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Reading whole = readAs(text, Path{text.size() + 1, false, kInlineInputBytes});
    const Reading pieces = readAs(text, Path{piece, (data[0] & 0xf0) == 0xf0, 0});
    if (whole.error != pieces.error)
        finding("errors differ: " + whole.error + " / " + pieces.error);
    if (whole.names != pieces.names || whole.reads != pieces.reads ||
        whole.clusterEnd != pieces.clusterEnd) {
        finding("the reading depends on the piece size " + std::to_string(piece));
    }
    return 0;
}
