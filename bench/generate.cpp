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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "cluster_model.hpp"

namespace {

using namespace bench;

// Every read in a cluster drawn uniformly from `count`; empty clusters are dropped.
Clustering uniformClusters(std::size_t count, std::uint64_t n, Rng& rng) {
    Clustering clusters(count);
    for (std::uint64_t i = 0; i < n; ++i)
        clusters[rng.below(count)].push_back(static_cast<std::uint32_t>(i));
    std::erase_if(clusters, [](const Cluster& cluster) { return cluster.empty(); });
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
            distinct = n;
        } else {
            reference = assignReads(sizes, n, rng);
            evaluated = deriveEvaluated(reference, n, rng);
        }
        addDuplicates(evaluated, std::max<std::uint64_t>(3, n / 100000), rng);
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
