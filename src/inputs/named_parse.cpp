#include "inputs/named_parse.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "io/file_error.hpp"
#include "io/line_scanner.hpp"
#include "io/read_ahead.hpp"

namespace clusterscore::report {

namespace {

// The same bytes after a line feed: a range that starts inside the file does not start the
// input, so that a byte-order mark there stays part of its line, as it is in the file; the
// empty line is skipped as all empty lines are.
ByteReader afterLineFeed(ByteReader read) {
    return [read = std::move(read), fed = false](char* buffer,
                                                 std::size_t capacity) mutable -> std::size_t {
        if (fed || capacity == 0) return read(buffer, capacity);
        fed = true;
        buffer[0] = '\n';
        return 1;
    };
}

ByteReader readerOf(std::string text) {
    return
        [text = std::move(text), at = std::size_t{0}](char* buffer, std::size_t capacity) mutable {
            const std::size_t got = std::min(capacity, text.size() - at);
            std::copy_n(text.data() + at, got, buffer);
            at += got;
            return got;
        };
}

bool pickedColumns(InputFormat format, const TableRules& table) {
    return formatEntry(format).truthTable &&
           (!table.readColumn.empty() || !table.labelColumn.empty());
}

// The columns that --columns picks, as numbers, where the first data line of `firstRange` is
// the header that names them: the parser itself reads that line as a header, and then a line
// whose fields are their own positions, so that it picks them as it picks them in the file.
// Nothing when the range holds no data line or the columns pick nothing.
std::optional<TableRules> columnsByNumber(InputFormat format, const ByteReader& firstRange,
                                          const std::string& path, const TableRules& table) {
    LineScanner lines(firstRange, path);
    std::string header;
    bool found = false;
    try {
        while (!found && lines.next()) {
            const std::string_view line = lines.line();
            found = !line.empty() && line[0] != '#';
            if (found) header = line;
        }
    } catch (const InputError&) {
        return std::nullopt;
    }
    if (!found) return std::nullopt;
    std::size_t width =
        static_cast<std::size_t>(std::count(header.begin(), header.end(), '\t')) + 1;
    for (const std::string* column : {&table.readColumn, &table.labelColumn}) {
        const bool number = !column->empty() && column->size() <= 6 &&
                            std::all_of(column->begin(), column->end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
        if (number) width = std::max<std::size_t>(width, std::stoul(*column));
    }
    // A line feed first, so that a byte-order mark that starts the line stays in it; a carriage
    // return before the line's own feed, so that one that ends the line stays in it too.
    std::string text = "\n" + header + "\r\n";
    for (std::size_t i = 0; i < width; ++i)
        text += std::to_string(i) + (i + 1 < width ? "\t" : "\n");
    TableRules asHeader = table;
    asHeader.header = HeaderRule::skip;
    std::vector<std::string> picked;  // the label's position, then the read's
    try {
        parseClusterBatches(
            format, readerOf(std::move(text)), path,
            [&](std::span<const Membership> batch) {
                for (const Membership& membership : batch) {
                    picked.emplace_back(membership.cluster);
                    picked.emplace_back(membership.read);
                }
            },
            asHeader);
    } catch (const InputError&) {
        return std::nullopt;
    }
    if (picked.size() != 2) return std::nullopt;
    TableRules numbered = table;
    numbered.labelColumn = std::to_string(std::stoul(picked[0]) + 1);
    numbered.readColumn = std::to_string(std::stoul(picked[1]) + 1);
    return numbered;
}

}  // namespace

std::optional<RangePlan> planRanges(const Input& input, const TableRules& table, unsigned ranges,
                                    std::uint64_t splitFrom, const FileRanges& file) {
    if (file.size() < splitFrom || file.size() == 0) return std::nullopt;
    RangePlan plan;
    plan.ends = file.cutsAfterLineFeeds(ranges);
    if (plan.ends.size() < 2) return std::nullopt;
    // Only the first range may start with a header: the others read every line as data.
    std::optional<TableRules> later = table;
    if (pickedColumns(*input.format, table))
        later = columnsByNumber(*input.format, file.reader(0, plan.ends[0]), input.path, table);
    if (!later) return std::nullopt;
    plan.later = *later;
    plan.later.header = HeaderRule::keep;
    return plan;
}

ByteReader rangeReader(const FileRanges& file, const RangePlan& plan, std::size_t r,
                       SharedProgress& progress) {
    const std::uint64_t begin = r == 0 ? 0 : plan.ends[r - 1];
    ByteReader read = progress.counting(file.reader(begin, plan.ends[r]));
    return r == 0 ? read : afterLineFeed(std::move(read));
}

std::vector<std::vector<std::uint32_t>> numberAcross(std::span<ClusterNumbers* const> ranges,
                                                     bool keepClusterNames, InputTally& out) {
    std::unordered_map<std::string_view, std::uint32_t> numbers;
    std::vector<std::string_view> names;
    std::vector<std::vector<std::uint32_t>> clusterOfRanges;
    std::uint32_t count = 0;
    for (const ClusterNumbers* range : ranges) {
        const std::vector<ClusterNumbers::Numbered> clusters = range->byNumber();
        std::vector<std::uint32_t>& clusterOf = clusterOfRanges.emplace_back();
        clusterOf.reserve(clusters.size());
        for (const ClusterNumbers::Numbered& cluster : clusters) {
            const auto [at, added] = cluster.own ? std::pair{numbers.end(), true}
                                                 : numbers.try_emplace(cluster.name, count);
            clusterOf.push_back(added ? count : at->second);
            if (!added) continue;
            ++count;
            if (keepClusterNames) names.push_back(cluster.name);
        }
    }
    if (keepClusterNames) out.clusterNames = ClusterNames::held(names);
    out.clusters = count;
    return clusterOfRanges;
}

ByteSource openNamed(const Input& input, SharedProgress& progress) {
    ByteSource source = openInput(input.path);
    source.read = readAhead(progress.counting(std::move(source.read)));
    return source;
}

}  // namespace clusterscore::report
