#include "report/named_reads.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "cluster_file.hpp"
#include "io/escape.hpp"
#include "io/file_error.hpp"
#include "io/file_ranges.hpp"
#include "io/line_scanner.hpp"
#include "io/open_input.hpp"
#include "names/input_pipeline.hpp"
#include "names/read_ahead.hpp"
#include "names/read_names.hpp"
#include "names/summaries.hpp"
#include "report/cluster_numbers.hpp"
#include "util/fingerprint.hpp"
#include "util/page_block.hpp"
#include "util/task_pool.hpp"

namespace clusterscore::report {

namespace {

NamedRead namedRead(const Fingerprint& key, std::uint32_t cluster) {
    return NamedRead{key.high, static_cast<std::uint32_t>(key.low >> 32), cluster};
}
NamedRead namedRead(std::string_view name, std::uint32_t cluster) {
    return namedRead(fingerprintOf(name), cluster);
}

// Reads appended a block at a time and handed on block by block, each block freed as soon as
// it has been handed on (util/page_block.hpp): a part's groups fill side by side while the
// buckets grow, and what they give back must be free memory at once.
class Records {
  public:
    void push_back(NamedRead read) {
        if (used_ == kBlock || blocks_.empty()) {
            blocks_.push_back(pageBlock<NamedRead>(kBlock));
            used_ = 0;
        }
        blocks_.back()[used_++] = read;
    }
    // Hands each block's reads to `take`, in order, freeing each block after it; leaves the
    // records empty.
    template <typename Take>
    void drain(const Take& take) {
        for (std::size_t b = 0; b < blocks_.size(); ++b) {
            take(std::span<const NamedRead>(blocks_[b].get(),
                                            b + 1 == blocks_.size() ? used_ : kBlock));
            blocks_[b].reset();
        }
        blocks_.clear();
        used_ = 0;
    }

  private:
    static constexpr std::size_t kBlock = std::size_t{1} << 16;  // 1 MiB

    std::vector<PageBlock<NamedRead>> blocks_;
    std::size_t used_ = 0;  // of the last block
};

// Reads as one parse gave them, in the order it met them, apart by the thread that is to sort
// their buckets: of `groups` threads, thread g sorts the buckets b with b * groups / 256 == g, and
// reads only its own group of every part. `sizes` counts each bucket's reads; `clusterOf` takes
// the parse's cluster numbers to the input's (empty, they are the input's).
struct Part {
    explicit Part(unsigned groups) : byGroup(groups) {}

    std::vector<Records> byGroup;
    std::array<std::uint64_t, 256> sizes{};
    std::vector<std::uint32_t> clusterOf;

    void add(NamedRead read) {
        const std::size_t bucket = read.high >> 56;
        ++sizes[bucket];
        byGroup[bucket * byGroup.size() / 256].push_back(read);
    }
};

// One parse of a named input, whole or a range of it. Ranges are parsed side by side, each
// into its own, which must then share no cache line with another's.
struct alignas(64) Parsed {
    explicit Parsed(unsigned groups) : part(groups) {}

    Part part;
    ClusterNumbers clusters;
    InputNotes notes;
    std::uint64_t memberships = 0;
    std::string firstRead;
};

void parseInto(InputFormat format, const ByteReader& read, const std::string& path,
               const TableRules& rules, Parsed& parsed) {
    // A chunk of a batch in two loops. The first takes each read's fingerprint, a chain of
    // multiplications, where the chains of several reads overlap, and sees which memberships
    // open a run of one cluster, whose lookups it starts to load (a truth table's labels change
    // on every line, in a table larger than the nearest cache). The second numbers the clusters
    // and files the reads.
    constexpr std::size_t kChunk = 64;
    std::array<Fingerprint, kChunk> keys;
    std::array<bool, kChunk> again;  // the cluster of the membership before
    parsed.notes = parseClusterBatches(
        format, read, path,
        [&](std::span<const Membership> batch) {
            if (parsed.memberships == 0 && !batch.empty()) parsed.firstRead = batch[0].read;
            parsed.memberships += batch.size();
            std::string_view previous;  // the cluster before in the batch; empty for none
            std::uint32_t number = 0;   // its number
            for (std::size_t from = 0; from < batch.size(); from += kChunk) {
                const std::size_t count = std::min(kChunk, batch.size() - from);
                for (std::size_t i = 0; i < count; ++i) {
                    const Membership& membership = batch[from + i];
                    keys[i] = fingerprintOf(membership.read);
                    again[i] = !membership.ownCluster && !previous.empty() &&
                               ClusterNumbers::same(membership.cluster, previous);
                    if (!membership.ownCluster && !again[i])
                        parsed.clusters.prefetch(membership.cluster);
                    previous = membership.ownCluster ? std::string_view() : membership.cluster;
                }
                for (std::size_t i = 0; i < count; ++i) {
                    const Membership& membership = batch[from + i];
                    if (membership.ownCluster) {
                        number = parsed.clusters.fresh(membership.read);
                    } else if (!again[i]) {
                        number = parsed.clusters.of(membership.cluster);
                    }
                    parsed.part.add(namedRead(keys[i], number));
                }
            }
        },
        rules);
}

// Parses a tool's output or a truth table in file order, with the notes the converter gives.
void parseNamed(const Input& input, const TableRules& table, SharedProgress& progress,
                const NoteSink& note, bool keepClusterNames, std::vector<Part>& parts,
                unsigned threads, NamedReads& out) {
    const ByteSource source = openInput(input.path);
    Parsed parsed(threads);
    if (keepClusterNames) parsed.clusters.keepNames();
    parseInto(*input.format, readAhead(progress.counting(source.read)), source.name, table, parsed);
    out.memberships = parsed.memberships;
    out.firstRead = std::move(parsed.firstRead);
    out.clusters = parsed.clusters.count();
    if (keepClusterNames) out.clusterNames = parsed.clusters.takeNames();
    noteAbout(input, source.name, parsed.notes, Clustering{}, note);
    parts.push_back(std::move(parsed.part));
}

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
    return (format == InputFormat::truth || format == InputFormat::truthReversed) &&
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

// Numbers the clusters of the ranges as the input in order numbers them, by their first
// member, range after range; sets each range's `clusterOf` and returns the count.
std::uint32_t numberAcross(std::vector<Parsed>& ranges, bool keepClusterNames, NamedReads& out) {
    std::unordered_map<std::string_view, std::uint32_t> numbers;
    std::vector<std::string_view> names;
    std::uint32_t count = 0;
    for (Parsed& range : ranges) {
        const std::vector<ClusterNumbers::Numbered> clusters = range.clusters.byNumber();
        std::vector<std::uint32_t>& clusterOf = range.part.clusterOf;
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
    return count;
}

// Reads a cluster file as the scorer does, its reads named by their identifiers' text.
void parseIdentifiers(const Input& input, SharedProgress& progress, const NoteSink& note,
                      std::vector<Part>& parts, unsigned threads, NamedReads& out) {
    PlacedInput placed = readIdentifiers(input, progress, note);
    out.clusters = placed.clusters;
    out.memberships = placed.memberships;
    Part& part = parts.emplace_back(threads);
    forEachPlacement(placed.placements, [&](std::uint32_t read, std::uint32_t cluster) {
        const std::string text = std::to_string(read);
        if (out.firstRead.empty()) out.firstRead = text;
        part.add(namedRead(text, cluster));
    });
}

bool inReadOrder(const NamedRead& x, const NamedRead& y) {
    return x < y || (x.sameRead(y) && x.cluster < y.cluster);
}

// One pass of a counting sort of `from` into `to` by the byte of `high` at `shift`.
void countingPass(std::span<const NamedRead> from, NamedRead* to, unsigned shift) {
    std::array<std::size_t, 256> starts{};
    for (const NamedRead& read : from)
        ++starts[(read.high >> shift) & 0xff];
    std::size_t start = 0;
    for (std::size_t& at : starts)
        start += std::exchange(at, start);
    for (const NamedRead& read : from)
        to[starts[(read.high >> shift) & 0xff]++] = read;
}

// Sorts a bucket by read, equal reads by cluster, `scratch` room for as many reads: by the two
// bytes below the top one (which the bucket's reads share) in two passes of a counting sort,
// then each run of reads that share them by the whole order. Fingerprints make such runs short;
// a read listed many times makes a long one, which is sorted as any other.
void sortBucket(std::vector<NamedRead>& bucket, NamedRead* scratch) {
    countingPass(bucket, scratch, 40);
    countingPass(std::span<const NamedRead>(scratch, bucket.size()), bucket.data(), 48);
    for (auto run = bucket.begin(); run != bucket.end();) {
        const std::uint64_t prefix = run->high >> 40;
        auto end = run + 1;
        while (end != bucket.end() && end->high >> 40 == prefix)
            ++end;
        if (end - run > 1) std::sort(run, end, inReadOrder);
        run = end;
    }
}

// Moves group g's reads of every part into their buckets, in part order, and sorts those
// buckets; true if a read was listed twice, each then kept once in its lowest cluster. The
// buckets are reserved here, by the thread that fills them, so that they take the memory that
// its parse gave back. A part's group is freed as it is moved.
bool bucketGroup(std::vector<Part>& parts, unsigned g, unsigned groups, NamedReads& out) {
    const auto ours = [&](std::size_t b) { return b * groups / 256 == g; };
    for (std::size_t b = 0; b < 256; ++b) {
        if (!ours(b)) continue;
        std::uint64_t size = 0;
        for (const Part& part : parts)
            size += part.sizes[b];
        out.buckets[b].reserve(size);
    }
    for (Part& part : parts) {
        const std::uint32_t* clusterOf = part.clusterOf.empty() ? nullptr : part.clusterOf.data();
        part.byGroup[g].drain([&](std::span<const NamedRead> reads) {
            for (NamedRead read : reads) {
                if (clusterOf != nullptr) read.cluster = clusterOf[read.cluster];
                out.buckets[read.high >> 56].push_back(read);
            }
        });
    }
    std::size_t largest = 0;
    for (std::size_t b = 0; b < 256; ++b) {
        if (ours(b)) largest = std::max(largest, out.buckets[b].size());
    }
    const PageBlock<NamedRead> scratch = pageBlock<NamedRead>(largest);
    bool repeated = false;
    for (std::size_t b = 0; b < 256; ++b) {
        if (!ours(b)) continue;
        std::vector<NamedRead>& bucket = out.buckets[b];
        sortBucket(bucket, scratch.get());
        const auto last =
            std::unique(bucket.begin(), bucket.end(),
                        [](const NamedRead& x, const NamedRead& y) { return x.sameRead(y); });
        if (last != bucket.end()) {
            repeated = true;
            bucket.erase(last, bucket.end());
        }
    }
    return repeated;
}

// The groups of buckets that a parse files its reads in, and so the sorting tasks: one for
// each of the pool's threads, 256 at most (a group is one or more buckets).
unsigned groupsFor(const TaskPool& pool) {
    return std::min(pool.threads(), 256u);
}

// Moves the parts' reads into buckets by their top byte, each sorted, a task of `pool` for
// each of the parts' groups; true if a read was listed twice.
bool sortIntoBuckets(std::vector<Part>& parts, TaskPool& pool, unsigned priority, NamedReads& out) {
    const unsigned groups = parts.empty() ? 1 : static_cast<unsigned>(parts[0].byGroup.size());
    std::vector<char> repeated(groups, 0);  // by group; not vector<bool>, whose bits share words
    pool.run(groups, priority, [&](std::size_t g) {
        repeated[g] = bucketGroup(parts, static_cast<unsigned>(g), groups, out);
    });
    parts.clear();
    return std::find(repeated.begin(), repeated.end(), 1) != repeated.end();
}

// Reads a large table in ranges of its file, each parsed as a task of `pool`, whose tasks then
// move and sort a share of the buckets each; returns whether a read was listed twice. Nothing
// when the input is not one to split that way, or when a range fails or holds what only the
// whole file's order can tell: the caller then reads it in order, which gives every error and
// note as it stands.
std::optional<bool> readInRanges(const Input& input, const TableRules& table, TaskPool& pool,
                                 unsigned priority, std::uint64_t splitFrom,
                                 SharedProgress& progress, const NoteSink& note,
                                 bool keepClusterNames, NamedReads& out) {
    const InputFormat format = *input.format;
    const unsigned threads = pool.threads();
    if (threads < 2 || input.path == kStandardInputPath ||
        (format != InputFormat::mmseqs && format != InputFormat::truth &&
         format != InputFormat::truthReversed)) {
        return std::nullopt;
    }
    const std::optional<FileRanges> file = FileRanges::open(input.path);
    if (!file || file->size() < splitFrom || file->size() == 0) return std::nullopt;
    const std::vector<std::uint64_t> ends = file->cutsAfterLineFeeds(threads);
    if (ends.size() < 2) return std::nullopt;
    // Only the first range may start with a header: the others read every line as data.
    std::optional<TableRules> later = table;
    if (pickedColumns(format, table))
        later = columnsByNumber(format, file->reader(0, ends[0]), input.path, table);
    if (!later) return std::nullopt;
    later->header = HeaderRule::keep;

    const unsigned groups = groupsFor(pool);
    std::vector<Parsed> ranges;
    ranges.reserve(ends.size());
    for (std::size_t r = 0; r < ends.size(); ++r)
        ranges.emplace_back(groups);
    std::vector<char> failed(ends.size(), 0);  // by range; not vector<bool>, whose bits share words
    pool.run(ends.size(), priority, [&](std::size_t r) {
        try {
            if (keepClusterNames) ranges[r].clusters.keepNames();
            const std::uint64_t begin = r == 0 ? 0 : ends[r - 1];
            ByteReader read = progress.counting(file->reader(begin, ends[r]));
            if (r > 0) read = afterLineFeed(std::move(read));
            parseInto(format, read, input.path, r == 0 ? table : *later, ranges[r]);
        } catch (...) {
            failed[r] = 1;
        }
    });
    const bool whole = std::find(failed.begin(), failed.end(), 1) == failed.end() &&
                       (ranges[0].memberships > 0 || ranges[0].notes.headerLine > 0) &&
                       file->unchanged();
    if (!whole) return std::nullopt;
    InputNotes notes = std::move(ranges[0].notes);
    for (Parsed& range : ranges) {
        if (out.memberships == 0) out.firstRead = std::move(range.firstRead);
        out.memberships += range.memberships;
        if (&range == &ranges[0]) continue;
        notes.names += range.notes.names;
        notes.namesAtCdhitCut += range.notes.namesAtCdhitCut;
        notes.longestName = std::max(notes.longestName, range.notes.longestName);
        notes.columns = std::max(notes.columns, range.notes.columns);
    }
    out.clusters = numberAcross(ranges, keepClusterNames, out);
    out.ranges = ranges.size();
    noteAbout(input, input.path, notes, Clustering{}, note);
    std::vector<Part> parts;
    for (Parsed& range : ranges)
        parts.push_back(std::move(range.part));
    ranges.clear();
    return sortIntoBuckets(parts, pool, priority, out);
}

}  // namespace

NamedReads readNamedReads(const Input& input, const TableRules& table, TaskPool& pool,
                          unsigned priority, SharedProgress& progress, const NoteSink& note,
                          bool keepClusterNames, std::uint64_t splitFrom) {
    NamedReads out;
    out.name = input.name;
    std::optional<bool> repeatedRead;
    if (input.format) {
        repeatedRead = readInRanges(input, table, pool, priority, splitFrom, progress, note,
                                    keepClusterNames, out);
    }
    if (!repeatedRead) {
        const unsigned groups = groupsFor(pool);
        std::vector<Part> parts;
        if (input.format) {
            parseNamed(input, table, progress, note, keepClusterNames, parts, groups, out);
        } else {
            parseIdentifiers(input, progress, note, parts, groups, out);
        }
        repeatedRead = sortIntoBuckets(parts, pool, priority, out);
    }
    for (const std::vector<NamedRead>& bucket : out.buckets)
        out.reads += bucket.size();
    const bool repeated = *repeatedRead;
    if (repeated && input.format && *input.format != InputFormat::uc) {
        // Only a regular file can be read again, for the converter's builder to find the
        // repeat and say on which lines it stands.
        std::error_code error;
        if (input.path == kStandardInputPath ||
            !std::filesystem::is_regular_file(input.path, error)) {
            throw InputError(
                input.path == kStandardInputPath ? kStandardInputName : input.path,
                "a read is listed twice; read the input from a file to be told on which lines");
        }
        const ByteSource source = openInput(input.path);
        ReadNames names;
        ClusteringBuilder builder(names, NameRules{}, *input.format, source.name);
        parseAndNumber(*input.format, readAhead(source.read), source.name, table, builder);
        throw InputError(input.path, "a read is listed twice");
    }
    if (repeated && input.format) {
        note("warning: " + input.name + ": " + plural(out.memberships - out.reads, "membership") +
             (out.memberships - out.reads == 1 ? " repeats" : " repeat") +
             " a read already listed; kept, the scorer counts each of them");
    }
    return out;
}

NamedReads readNamedReads(const Input& input, const TableRules& table, unsigned threads,
                          SharedProgress& progress, const NoteSink& note, bool keepClusterNames,
                          std::uint64_t splitFrom) {
    TaskPool pool(threads);
    return readNamedReads(input, table, pool, 0, progress, note, keepClusterNames, splitFrom);
}

}  // namespace clusterscore::report
