// The clustering model of the benchmark data: a seeded random generator, reference cluster sizes
// (realistic and many-small), and an evaluated clustering derived from a reference by dropping,
// moving, splitting, merging and adding reads. Reads are indices 0..n-1 (added reads n and up);
// the programs that include this map them to identifiers or names.
//
// Every draw comes from our own xoshiro256** generator and our own bounded-integer and shuffle
// routines, so the same seed gives the same clusterings with any standard library. The order of
// draws is part of the contract: changing it changes every generated file.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace bench {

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
inline std::vector<std::uint64_t> realisticSizes(std::uint64_t n, Rng& rng) {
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
inline std::vector<std::uint64_t> manySmallSizes(std::uint64_t n, Rng& rng) {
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

inline Clustering assignReads(const std::vector<std::uint64_t>& sizes, std::uint64_t n, Rng& rng) {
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
inline void addDuplicates(Clustering& clusters, std::uint64_t count, Rng& rng) {
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto& from = clusters[rng.below(clusters.size())];
        if (from.empty()) continue;
        const std::uint32_t read = from[rng.below(from.size())];
        auto& to = clusters[rng.below(clusters.size())];
        to.insert(to.begin() + rng.below(to.size() + 1), read);
    }
}

inline void shuffleAll(Clustering& clusters, Rng& rng) {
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
// from n on), then shuffle clusters and members. Callers that want repeated reads add them with
// addDuplicates afterwards.
inline Clustering deriveEvaluated(const Clustering& reference, std::uint64_t n, Rng& rng) {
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
    return clusters;
}

// Every membership of every cluster, repeats included: the tokens of the written file.
inline std::uint64_t tokens(const Clustering& clusters) {
    std::uint64_t count = 0;
    for (const auto& cluster : clusters)
        count += cluster.size();
    return count;
}

}  // namespace bench
