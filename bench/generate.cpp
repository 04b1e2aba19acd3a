// Writes a reproducible pair of cluster files for the benchmark: a reference clustering and an
// evaluated clustering derived from it by splitting, merging, moving, dropping and adding reads.
//
//   generate --reads N [--mode realistic|many-small|unrelated] [--ids scattered|dense]
//            [--seed S] --ref PATH --eval PATH [--meta PATH]
//
// The unrelated mode writes two independent clusterings of the same reads instead: each read
// lands in a cluster drawn uniformly from as many clusters as the realistic mode makes, in each
// file on its own, so that every cluster overlaps most clusters of the other file.
//
// Every random draw comes from our own xoshiro256** generator and our own bounded-integer and
// shuffle routines, so the same seed gives the same files with any standard library.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Cluster = std::vector<std::uint32_t>;  // read indices, later mapped to identifiers
using Clustering = std::vector<Cluster>;

class Rng {
  public:
    explicit Rng(std::uint64_t seed) {
        for (auto& word : state_)
            word = splitmix(seed);
    }
    std::uint64_t next() {
        const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = rotl(state_[3], 45);
        return result;
    }
    // Uniform in [0, n) by multiply-shift; the bias is far below anything measurable here.
    std::uint64_t below(std::uint64_t n) {
        __extension__ using Wide = unsigned __int128;
        return static_cast<std::uint64_t>((static_cast<Wide>(next()) * n) >> 64);
    }
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return unit() < p; }
    double normal() {
        const double u = 1.0 - unit();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * unit());
    }
    template <typename T>
    void shuffle(std::vector<T>& v) {
        for (std::size_t i = v.size(); i > 1; --i)
            std::swap(v[i - 1], v[below(i)]);
    }

  private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    static std::uint64_t splitmix(std::uint64_t& x) {
        std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t state_[4];
};

// Reference cluster sizes of the realistic mode: five big clusters of 1-5% of the reads each,
// a body of Zipf-like sizes (each below about 1% of the reads) and as many singletons as body
// clusters. The cluster count grows slowly with N (about 2,500 at 1M, 5,000 at 10M, 8,100 at
// 50M) so that the dense tables of the straightforward yardstick stay small.
std::vector<std::uint64_t> realisticSizes(std::uint64_t n, Rng& rng) {
    std::vector<std::uint64_t> sizes;
    std::uint64_t used = 0;
    for (int i = 0; i < 5; ++i) {
        const auto size = static_cast<std::uint64_t>(n * (0.01 + 0.04 * rng.unit()));
        if (size > 0) sizes.push_back(size), used += size;
    }
    auto body = static_cast<std::uint64_t>(1000.0 * std::pow(n / 1e6, 0.3));
    body = std::max<std::uint64_t>(1, std::min(body, n / 20));
    const std::uint64_t singletons = body;
    const std::uint64_t bodyReads = n - used - std::min(n - used, singletons);
    std::vector<double> weights(body);
    double total = 0;
    for (std::uint64_t r = 0; r < body; ++r) {
        weights[r] = std::pow(r + 11.0, -0.8) * std::exp(0.5 * rng.normal());
        total += weights[r];
    }
    for (std::uint64_t r = 0; r < body && used < n; ++r) {
        auto size = std::max<std::uint64_t>(2, weights[r] / total * bodyReads);
        size = std::min(size, n - used);
        sizes.push_back(size);
        used += size;
    }
    for (; used < n; ++used)
        sizes.push_back(1);  // the singletons take what is left
    return sizes;
}

// Reference cluster sizes of the many-small mode: half the reads as singletons, the other half
// in clusters of 2 + a geometric count (mean 5 reads), about 0.6 N clusters in all.
std::vector<std::uint64_t> manySmallSizes(std::uint64_t n, Rng& rng) {
    std::vector<std::uint64_t> sizes;
    std::uint64_t used = 0;
    while (used < n / 2) {
        std::uint64_t size = 2;
        while (rng.chance(0.75))
            ++size;
        size = std::min(size, n - used);
        sizes.push_back(size);
        used += size;
    }
    for (; used < n; ++used)
        sizes.push_back(1);
    return sizes;
}

// Every read in a cluster drawn uniformly from `count`; empty clusters are dropped.
Clustering uniformClusters(std::size_t count, std::uint64_t n, Rng& rng) {
    Clustering clusters(count);
    for (std::uint64_t i = 0; i < n; ++i)
        clusters[rng.below(count)].push_back(static_cast<std::uint32_t>(i));
    std::erase_if(clusters, [](const Cluster& cluster) { return cluster.empty(); });
    return clusters;
}

Clustering assignReads(const std::vector<std::uint64_t>& sizes, std::uint64_t n, Rng& rng) {
    std::vector<std::uint32_t> order(n);
    for (std::uint64_t i = 0; i < n; ++i)
        order[i] = static_cast<std::uint32_t>(i);
    rng.shuffle(order);
    Clustering clusters(sizes.size());
    std::uint64_t next = 0;
    for (std::size_t c = 0; c < sizes.size(); ++c) {
        clusters[c].assign(order.begin() + next, order.begin() + next + sizes[c]);
        next += sizes[c];
    }
    return clusters;
}

// Inserts `count` extra occurrences of reads already present, each at a random place.
void addDuplicates(Clustering& clusters, std::uint64_t count, Rng& rng) {
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto& from = clusters[rng.below(clusters.size())];
        if (from.empty()) continue;
        const std::uint32_t read = from[rng.below(from.size())];
        auto& to = clusters[rng.below(clusters.size())];
        to.insert(to.begin() + rng.below(to.size() + 1), read);
    }
}

void shuffleAll(Clustering& clusters, Rng& rng) {
    for (auto& cluster : clusters)
        rng.shuffle(cluster);
    rng.shuffle(clusters);
}

// Picks a cluster with probability proportional to its size, as a read picked at random would.
class SizeWeightedPick {
  public:
    explicit SizeWeightedPick(const Clustering& clusters) {
        std::uint64_t total = 0;
        for (const auto& cluster : clusters)
            ends_.push_back(total += cluster.size());
    }
    std::size_t operator()(Rng& rng) const {
        const std::uint64_t position = rng.below(ends_.back());
        return std::upper_bound(ends_.begin(), ends_.end(), position) - ends_.begin();
    }

  private:
    std::vector<std::uint64_t> ends_;
};

// The evaluated clustering: drop ~1% of reads, move ~2% to a cluster picked by size, split ~10% of
// the clusters in two, merge ~5% into another cluster, add ~1% reads the reference lacks (indices
// from n on), then a few duplicates and a shuffle of clusters and members.
Clustering deriveEvaluated(const Clustering& reference, std::uint64_t n, Rng& rng) {
    Clustering clusters(reference.size());
    const SizeWeightedPick pickReference(reference);
    for (std::size_t c = 0; c < reference.size(); ++c) {
        for (const std::uint32_t read : reference[c]) {
            if (rng.chance(0.01)) continue;
            const std::size_t to = rng.chance(0.02) ? pickReference(rng) : c;
            clusters[to].push_back(read);
        }
    }
    const std::size_t original = clusters.size();
    for (std::size_t c = 0; c < original; ++c) {
        if (clusters[c].size() < 2 || !rng.chance(0.10)) continue;
        rng.shuffle(clusters[c]);
        const std::size_t cut = 1 + rng.below(clusters[c].size() - 1);
        Cluster tail(clusters[c].begin() + cut, clusters[c].end());
        clusters[c].resize(cut);
        clusters.push_back(std::move(tail));
    }
    for (std::size_t c = 0; c < clusters.size(); ++c) {
        if (clusters[c].empty() || !rng.chance(0.05)) continue;
        auto& into = clusters[rng.below(clusters.size())];
        if (&into == &clusters[c]) continue;
        into.insert(into.end(), clusters[c].begin(), clusters[c].end());
        clusters[c].clear();
    }
    std::erase_if(clusters, [](const Cluster& cluster) { return cluster.empty(); });
    // The added reads: new singletons numbering a tenth of the reference clusters, the rest
    // joining existing clusters (so the cluster count stays close to the reference's).
    const std::uint64_t added = n / 100;
    const std::uint64_t newSingletons = std::min<std::uint64_t>(added, reference.size() / 10);
    const SizeWeightedPick pickEvaluated(clusters);
    for (std::uint64_t i = 0; i < added; ++i) {
        const auto read = static_cast<std::uint32_t>(n + i);
        if (i < newSingletons) {
            clusters.push_back({read});
        } else {
            clusters[pickEvaluated(rng)].push_back(read);
        }
    }
    shuffleAll(clusters, rng);
    addDuplicates(clusters, std::max<std::uint64_t>(3, n / 100000), rng);
    return clusters;
}

// Read index -> identifier. Scattered: a seeded bijection of the 32-bit space (murmur's
// finalizer), so identifiers are distinct and spread over all of it. Dense: a permutation of
// 0..total-1.
std::vector<std::uint32_t> makeIdentifiers(std::uint64_t total, bool dense, Rng& rng) {
    std::vector<std::uint32_t> ids(total);
    if (dense) {
        for (std::uint64_t i = 0; i < total; ++i)
            ids[i] = static_cast<std::uint32_t>(i);
        rng.shuffle(ids);
        return ids;
    }
    const auto key = static_cast<std::uint32_t>(rng.next());
    for (std::uint64_t i = 0; i < total; ++i) {
        std::uint32_t h = static_cast<std::uint32_t>(i) + key;
        h ^= h >> 16;
        h *= 0x85EBCA6Bu;
        h ^= h >> 13;
        h *= 0xC2B2AE35u;
        h ^= h >> 16;
        ids[i] = h;
    }
    return ids;
}

// Identifiers above 2^31 - 1 are written as their negative two's-complement value.
void writeClustering(const Clustering& clusters, const std::vector<std::uint32_t>& ids,
                     const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) throw std::runtime_error("cannot write " + path);
    std::vector<char> buffer(1 << 22);
    std::size_t used = 0;
    for (const auto& cluster : clusters) {
        for (std::size_t i = 0; i < cluster.size(); ++i) {
            if (used + 16 > buffer.size()) std::fwrite(buffer.data(), 1, used, out), used = 0;
            if (i > 0) buffer[used++] = ' ';
            const auto value = static_cast<std::int32_t>(ids[cluster[i]]);
            std::uint32_t magnitude = static_cast<std::uint32_t>(value);
            if (value < 0) buffer[used++] = '-', magnitude = 0u - magnitude;
            char digits[10];
            int count = 0;
            do
                digits[count++] = static_cast<char>('0' + magnitude % 10);
            while ((magnitude /= 10) != 0);
            while (count > 0)
                buffer[used++] = digits[--count];
        }
        if (used + 1 > buffer.size()) std::fwrite(buffer.data(), 1, used, out), used = 0;
        buffer[used++] = '\n';
    }
    std::fwrite(buffer.data(), 1, used, out);
    if (std::fclose(out) != 0) throw std::runtime_error("error writing " + path);
}

std::uint64_t tokens(const Clustering& clusters) {
    std::uint64_t count = 0;
    for (const auto& cluster : clusters)
        count += cluster.size();
    return count;
}

[[noreturn]] void usage() {
    std::fputs(
        "usage: generate --reads N [--mode realistic|many-small|unrelated]\n"
        "                [--ids scattered|dense] [--seed S] --ref PATH --eval PATH [--meta PATH]\n",
        stderr);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t n = 0;
    std::uint64_t seed = 1;
    std::string mode = "realistic", idKind = "scattered", refPath, evalPath, metaPath;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--reads")
            n = std::stoull(value);
        else if (option == "--seed")
            seed = std::stoull(value);
        else if (option == "--mode")
            mode = value;
        else if (option == "--ids")
            idKind = value;
        else if (option == "--ref")
            refPath = value;
        else if (option == "--eval")
            evalPath = value;
        else if (option == "--meta")
            metaPath = value;
        else
            usage();
    }
    if (argc % 2 == 0 || n < 10 || n > 3'000'000'000ull || refPath.empty() || evalPath.empty() ||
        (mode != "realistic" && mode != "many-small" && mode != "unrelated") ||
        (idKind != "scattered" && idKind != "dense")) {
        usage();
    }
    try {
        Rng rng(seed);
        const auto sizes = mode == "many-small" ? manySmallSizes(n, rng) : realisticSizes(n, rng);
        Clustering reference;
        Clustering evaluated;
        std::uint64_t distinct = n + n / 100;
        if (mode == "unrelated") {
            reference = uniformClusters(sizes.size(), n, rng);
            evaluated = uniformClusters(sizes.size(), n, rng);
            shuffleAll(evaluated, rng);
            addDuplicates(evaluated, std::max<std::uint64_t>(3, n / 100000), rng);
            distinct = n;
        } else {
            reference = assignReads(sizes, n, rng);
            evaluated = deriveEvaluated(reference, n, rng);
        }
        shuffleAll(reference, rng);
        addDuplicates(reference, std::max<std::uint64_t>(3, n / 100000), rng);
        const auto ids = makeIdentifiers(distinct, idKind == "dense", rng);
        writeClustering(reference, ids, refPath);
        writeClustering(evaluated, ids, evalPath);
        if (!metaPath.empty()) {
            std::FILE* meta = std::fopen(metaPath.c_str(), "w");
            if (!meta) throw std::runtime_error("cannot write " + metaPath);
            // Distinct reads over both files: all n reference reads plus the added ones.
            std::fprintf(meta,
                         "reads %llu\ndistinct_reads %llu\nref_clusters %zu\neval_clusters %zu\n"
                         "ref_tokens %llu\neval_tokens %llu\n",
                         static_cast<unsigned long long>(n),
                         static_cast<unsigned long long>(distinct), reference.size(),
                         evaluated.size(), static_cast<unsigned long long>(tokens(reference)),
                         static_cast<unsigned long long>(tokens(evaluated)));
            std::fclose(meta);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "generate: %s\n", e.what());
        return 1;
    }
    return 0;
}
