#include "inputs/named_reads.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "cluster_file.hpp"
#include "inputs/cluster_numbers.hpp"
#include "inputs/label_reads.hpp"
#include "inputs/read_parts.hpp"
#include "io/escape.hpp"
#include "io/file_error.hpp"
#include "io/open_input.hpp"
#include "io/read_ahead.hpp"
#include "names/input_pipeline.hpp"
#include "names/read_names.hpp"
#include "names/summaries.hpp"
#include "util/fingerprint.hpp"
#include "util/thread_pool.hpp"

namespace clusterscore::report {

namespace {

using report::namedRead;
NamedRead namedRead(std::string_view name, std::uint32_t cluster) {
    return namedRead(fingerprintOf(name), cluster);
}

// Reads placed by identifier, each named by its identifier's text.
void nameIdentifiers(const IdentifierReads& placed, std::vector<Part>& parts, unsigned threads,
                     NamedReads& out) {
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

// Moves the parts' reads into buckets by their top byte, each sorted, a task of `pool` for
// each of the parts' groups; true if a read was listed twice.
bool sortIntoBuckets(std::vector<Part>& parts, ThreadPool& pool, unsigned priority,
                     NamedReads& out) {
    const unsigned groups = parts.empty() ? 1 : static_cast<unsigned>(parts[0].byGroup.size());
    std::vector<char> repeated(groups, 0);  // by group; not vector<bool>, whose bits share words
    pool.run(groups, priority, [&](std::size_t g) {
        repeated[g] = bucketGroup(parts, static_cast<unsigned>(g), groups, out);
    });
    parts.clear();
    return std::find(repeated.begin(), repeated.end(), 1) != repeated.end();
}

}  // namespace

bool rereadable(const Input& input) {
    std::error_code error;
    return input.path != kStandardInputPath && std::filesystem::is_regular_file(input.path, error);
}

void failOnRepeatedRead(const Input& input, const TableRules& table) {
    if (!rereadable(input)) {
        throw InputError(
            input.path == kStandardInputPath ? kStandardInputName : input.path,
            "a read is listed twice; read the input from a file to be told on which lines");
    }
    // The converter's builder finds the first repeat and says on which lines it stands.
    const ByteSource source = openInput(input.path);
    ReadNames names;
    ClusteringBuilder builder(names, NameRules{}, *input.format, source.name);
    parseAndNumber(*input.format, readAhead(source.read), source.name, table, builder);
    throw InputError(input.path, "a read is listed twice");
}

std::string repeatedReadsWarning(const std::string& name, std::uint64_t repeats) {
    return "warning: " + name + ": " + plural(repeats, "membership") +
           (repeats == 1 ? " repeats" : " repeat") +
           " a read already listed; kept, the scorer counts each of them";
}

NamedReads readNamedReads(const Input& input, const TableRules& table, ThreadPool& pool,
                          unsigned priority, SharedProgress& progress, const NoteSink& note,
                          bool keepClusterNames, std::uint64_t splitFrom) {
    NamedReads out;
    out.name = input.name;
    // The groups of buckets that a parse files its reads in, and so the sorting tasks: one for
    // each of the pool's threads, 256 at most (a group is one or more buckets).
    const unsigned groups = std::min(pool.threads(), 256u);
    std::vector<Part> parts;
    if (input.format) {
        parts = parseParts(input, table, pool, priority, splitFrom, progress, note,
                           keepClusterNames, groups, out);
    } else {
        nameIdentifiers(readIdentifiers(input, progress, note), parts, groups, out);
    }
    const bool repeated = sortIntoBuckets(parts, pool, priority, out);
    for (const std::vector<NamedRead>& bucket : out.buckets)
        out.reads += bucket.size();
    if (repeated && formatEntry(input.format).listsEachReadOnce) failOnRepeatedRead(input, table);
    if (repeated && input.format)
        note(repeatedReadsWarning(input.name, out.memberships - out.reads));
    return out;
}

NamedReads readNamedReads(const LabelInput& input, ThreadPool& pool, unsigned priority,
                          bool keepClusterNames) {
    IdentifierReads placed = readLabels(input, keepClusterNames);
    NamedReads out;
    out.name = input.name;
    std::vector<Part> parts;
    nameIdentifiers(placed, parts, std::min(pool.threads(), 256u), out);
    out.clusterNames = std::move(placed.clusterNames);
    placed = {};
    sortIntoBuckets(parts, pool, priority, out);  // each read is once in its placements
    for (const std::vector<NamedRead>& bucket : out.buckets)
        out.reads += bucket.size();
    return out;
}

NamedReads readNamedReads(const Input& input, const TableRules& table, unsigned threads,
                          SharedProgress& progress, const NoteSink& note, bool keepClusterNames,
                          std::uint64_t splitFrom) {
    ThreadPool pool(threads);
    return readNamedReads(input, table, pool, 0, progress, note, keepClusterNames, splitFrom);
}

}  // namespace clusterscore::report
