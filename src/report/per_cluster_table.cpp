#include "report/per_cluster_table.hpp"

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

// A row's numbers and separators at most, besides its prefix and names.
constexpr std::size_t kRowNumberBytes = 4 * 20 + 5;

// A run name as a table cell: a tab or a line feed becomes a space.
std::string cellText(std::string_view name) {
    std::string text(name);
    for (char& c : text) {
        if (c == '\t' || c == '\n') c = ' ';
    }
    return text;
}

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

void writePerClusterRows(const ComparisonDetail& detail, std::string_view run,
                         const ClusterNames& referenceNames, const ClusterNames& runNames,
                         bool gzip, unsigned threads,
                         const std::function<void(std::string_view)>& write) {
    const std::string name = cellText(run);
    const std::string referencePrefix = name + "\treference\t";
    const std::string runPrefix = name + "\trun\t";
    const std::uint32_t rows = detail.referenceClusters();
    const std::uint32_t columns = detail.runClusters();
    const std::size_t referenceBlocks = (std::size_t{rows} + kBlockClusters - 1) / kBlockClusters;
    const std::size_t runBlocks = (std::size_t{columns} + kBlockClusters - 1) / kBlockClusters;
    writeBlocksInOrder(
        referenceBlocks + runBlocks, std::min(threads, kMostThreads),
        [&](std::size_t block, std::string& text) {
            std::string rowsText;
            std::string& into = gzip ? rowsText : text;
            into.reserve(kBlockClusters * (referencePrefix.size() + kRowNumberBytes + 32));
            if (block < referenceBlocks) {
                const auto from = static_cast<std::uint32_t>(block * kBlockClusters);
                const std::uint32_t to = std::min(rows, from + kBlockClusters);
                std::size_t cell = detail.firstCellOf(from);
                for (std::uint32_t r = from; r < to; ++r) {
                    const std::size_t start = cell;
                    while (cell < detail.cells.size() && detail.cells[cell].reference == r)
                        ++cell;
                    appendRow(into, referencePrefix, referenceNames, r,
                              detail.reference(r, start, cell), runNames);
                }
            } else {
                const auto from =
                    static_cast<std::uint32_t>((block - referenceBlocks) * kBlockClusters);
                const std::uint32_t to = std::min(columns, from + kBlockClusters);
                for (std::uint32_t c = from; c < to; ++c)
                    appendRow(into, runPrefix, runNames, c, detail.run(c), referenceNames);
            }
            if (gzip) appendGzipMember(rowsText, text);
        },
        write);
}

}  // namespace clusterscore::report
