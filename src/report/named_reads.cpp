#include "report/named_reads.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

#include "cluster_file.hpp"
#include "io/escape.hpp"
#include "io/file_error.hpp"
#include "io/open_input.hpp"
#include "names/chunked_array.hpp"
#include "names/input_pipeline.hpp"
#include "names/read_ahead.hpp"
#include "names/read_names.hpp"
#include "names/summaries.hpp"
#include "util/fingerprint.hpp"

namespace clusterscore::report {

namespace {

NamedRead namedRead(std::string_view name, std::uint32_t cluster) {
    const Fingerprint key = fingerprintOf(name);
    return NamedRead{key.high, static_cast<std::uint32_t>(key.low >> 32), cluster};
}

// Cluster numbers by key, in order of first appearance. Memberships of one cluster usually
// come together, so the last key is checked first; a key is looked up as it stands in the line,
// and copied only when it is new.
class ClusterNumbers {
  public:
    std::uint32_t of(std::string_view key) {
        if (count_ > 0 && key == last_) return lastNumber_;
        auto at = numbers_.find(key);
        if (at == numbers_.end()) at = numbers_.emplace(std::string(key), count_++).first;
        last_ = at->first;  // a view of the map's own key, which does not move
        lastNumber_ = at->second;
        return lastNumber_;
    }
    // A cluster of its own, named by its read when names are kept.
    std::uint32_t fresh(std::string_view read) {
        if (keepNames_) ownNames_.emplace_back(count_, std::string(read));
        return count_++;
    }
    std::uint32_t count() const { return count_; }
    void keepNames() { keepNames_ = true; }

    // The clusters' names in number order; the numbers are left empty.
    ClusterNames takeNames() {
        std::vector<const std::string*> byNumber(count_, nullptr);
        std::size_t bytes = 0;
        for (const auto& [key, number] : numbers_) {
            byNumber[number] = &key;
            bytes += key.size();
        }
        for (const auto& [number, read] : ownNames_) {
            byNumber[number] = &read;
            bytes += read.size();
        }
        ClusterNames names = ClusterNames::held();
        names.reserve(count_, bytes);
        for (const std::string* name : byNumber)
            names.add(*name);
        numbers_.clear();
        ownNames_.clear();
        return names;
    }

  private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };
    std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> numbers_;
    std::vector<std::pair<std::uint32_t, std::string>> ownNames_;
    std::string_view last_;
    std::uint32_t lastNumber_ = 0;
    std::uint32_t count_ = 0;
    bool keepNames_ = false;
};

// Parses a tool's output or a truth table into `reads`, with the notes the converter gives.
void parseNamed(const Input& input, const TableRules& table, SharedProgress& progress,
                const NoteSink& note, bool keepClusterNames, ChunkedArray<NamedRead>& reads,
                NamedReads& out) {
    const ByteSource source = openInput(input.path);
    ClusterNumbers clusters;
    if (keepClusterNames) clusters.keepNames();
    const InputNotes notes = parseClusterBatches(
        *input.format, readAhead(progress.counting(source.read)), source.name,
        [&](std::span<const Membership> batch) {
            for (const Membership& membership : batch) {
                if (out.memberships++ == 0) out.firstRead = membership.read;
                const std::uint32_t cluster = membership.ownCluster
                                                  ? clusters.fresh(membership.read)
                                                  : clusters.of(membership.cluster);
                reads.push_back(namedRead(membership.read, cluster));
            }
        },
        table);
    out.clusters = clusters.count();
    if (keepClusterNames) out.clusterNames = clusters.takeNames();
    noteAbout(input, source.name, notes, Clustering{}, note);
}

// Reads a cluster file as the scorer does, its reads named by their identifiers' text.
void parseIdentifiers(const Input& input, SharedProgress& progress, const NoteSink& note,
                      ChunkedArray<NamedRead>& reads, NamedReads& out) {
    PlacedInput placed = readIdentifiers(input, progress, note);
    out.clusters = placed.clusters;
    out.memberships = placed.memberships;
    forEachPlacement(placed.placements, [&](std::uint32_t read, std::uint32_t cluster) {
        const std::string text = std::to_string(read);
        if (out.firstRead.empty()) out.firstRead = text;
        reads.push_back(namedRead(text, cluster));
    });
}

// Moves `reads` into buckets by their top byte, each sorted, freeing the chunks as it goes;
// returns whether a read was listed twice, each then kept once in its lowest cluster.
bool sortIntoBuckets(ChunkedArray<NamedRead>& reads, unsigned threads, NamedReads& out) {
    std::array<std::size_t, 256> sizes{};
    for (std::uint64_t i = 0; i < reads.size(); ++i)
        ++sizes[reads[i].high >> 56];
    for (std::size_t b = 0; b < 256; ++b)
        out.buckets[b].reserve(sizes[b]);
    for (std::uint64_t i = 0; i < reads.size(); ++i) {
        const NamedRead read = reads[i];
        out.buckets[read.high >> 56].push_back(read);
        if ((i + 1) % ChunkedArray<NamedRead>::kBlock == 0) reads.release(i + 1);
    }
    reads = {};
    std::atomic<std::size_t> next{0};
    std::atomic<bool> repeated{false};
    const auto sortBuckets = [&] {
        for (std::size_t b; (b = next++) < 256;) {
            std::vector<NamedRead>& bucket = out.buckets[b];
            // Equal reads end up in cluster order: the first kept is the lowest cluster.
            std::sort(bucket.begin(), bucket.end(), [](const NamedRead& x, const NamedRead& y) {
                return x < y || (x.sameRead(y) && x.cluster < y.cluster);
            });
            const auto last =
                std::unique(bucket.begin(), bucket.end(),
                            [](const NamedRead& x, const NamedRead& y) { return x.sameRead(y); });
            if (last != bucket.end()) {
                repeated = true;
                bucket.erase(last, bucket.end());
            }
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t)
        helpers.emplace_back(sortBuckets);
    sortBuckets();
    for (std::thread& helper : helpers)
        helper.join();
    for (const std::vector<NamedRead>& bucket : out.buckets)
        out.reads += bucket.size();
    return repeated;
}

}  // namespace

NamedReads readNamedReads(const Input& input, const TableRules& table, unsigned threads,
                          SharedProgress& progress, const NoteSink& note, bool keepClusterNames) {
    NamedReads out;
    out.name = input.name;
    ChunkedArray<NamedRead> reads;
    if (input.format) {
        parseNamed(input, table, progress, note, keepClusterNames, reads, out);
    } else {
        parseIdentifiers(input, progress, note, reads, out);
    }
    const bool repeated = sortIntoBuckets(reads, std::max(1u, threads), out);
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

}  // namespace clusterscore::report
