#include "writing/per_cluster_table.hpp"

#include <charconv>

#include "io/deflater.hpp"
#include "output/ordered_blocks.hpp"

namespace clusterscore::report {

namespace {

// Clusters a block formats: some 300 KB of text, a gzip member well above its header's cost,
// and few enough that the blocks held while they wait for their turn cost little memory.
constexpr std::uint32_t kBlockClusters = 1 << 12;
// Threads beyond these gain little: the writing of the file is one at a time.
constexpr unsigned kMostThreads = 8;

void appendNumber(std::string& out, std::uint64_t value) {
    char digits[20];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// A row's bytes besides its prefix, as most rows have them: the text of a block grows past
// this only for long names or large numbers.
constexpr std::size_t kRowBytes = 40;

void appendRow(std::string& out, std::string_view prefix, const ClusterNames& names,
               std::uint32_t cluster, const ClusterMatch& match, const ClusterNames& otherNames) {
    out.append(prefix);
    names.append(cluster, out);
    out.push_back('\t');
    appendNumber(out, match.size);
    out.push_back('\t');
    const std::uint64_t overlap = sharedReadsOf(match.best);
    if (overlap > 0) otherNames.append(match.best.otherCluster, out);
    out.push_back('\t');
    appendNumber(out, overlap);
    out.push_back('\t');
    appendNumber(out, match.partners);
    out.push_back('\t');
    appendNumber(out, match.lacking);
    out.push_back('\n');
}

}  // namespace

bool compressedPath(std::string_view path) {
    return path.size() > 3 && path.ends_with(".gz");
}

std::string perClusterHead(bool gzip) {
    if (!gzip) return std::string(kPerClusterHeader);
    std::string member;
    appendGzipMember(kPerClusterHeader, member);
    return member;
}

namespace {

// Writes the rows of clusters [0, clusters) of one side, a block of them made by
// `appendBlock(from, to, text)`.
template <typename AppendBlock>
void writeSide(std::uint32_t clusters, bool gzip, unsigned threads,
               const std::function<void(std::string_view)>& write, const AppendBlock& appendBlock) {
    const std::size_t blocks = (std::size_t{clusters} + kBlockClusters - 1) / kBlockClusters;
    writeBlocksInOrder(
        blocks, std::min(threads, kMostThreads),
        [&](std::size_t block, std::string& text) {
            const auto from = static_cast<std::uint32_t>(block * kBlockClusters);
            const std::uint32_t to = std::min(clusters, from + kBlockClusters);
            if (!gzip) return appendBlock(from, to, text);
            std::string rows;
            appendBlock(from, to, rows);
            appendGzipMember(rows, text);
        },
        write);
}

}  // namespace

void writeReferenceRows(const ReferenceProgress& progress, std::string_view run,
                        const ClusterNames& referenceNames, const ClusterNames& runNames, bool gzip,
                        unsigned threads, const std::function<void(std::string_view)>& write) {
    const std::string prefix = tableCell(run) + "\treference\t";
    writeSide(progress.referenceClusters(), gzip, threads, write,
              [&](std::uint32_t from, std::uint32_t to, std::string& text) {
                  progress.waitFor(to);
                  text.reserve(std::size_t{to - from} * (prefix.size() + kRowBytes));
                  for (std::uint32_t r = from; r < to; ++r)
                      appendRow(text, prefix, referenceNames, r, progress.reference(r), runNames);
              });
}

void writeRunRows(const ComparisonDetail& detail, std::string_view run,
                  const ClusterNames& referenceNames, const ClusterNames& runNames, bool gzip,
                  unsigned threads, const std::function<void(std::string_view)>& write) {
    const std::string prefix = tableCell(run) + "\trun\t";
    writeSide(detail.runClusters(), gzip, threads, write,
              [&](std::uint32_t from, std::uint32_t to, std::string& text) {
                  text.reserve(std::size_t{to - from} * (prefix.size() + kRowBytes));
                  for (std::uint32_t c = from; c < to; ++c)
                      appendRow(text, prefix, runNames, c, detail.run(c), referenceNames);
              });
}

}  // namespace clusterscore::report
