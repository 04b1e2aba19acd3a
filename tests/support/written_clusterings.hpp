// A clustering of numbered reads written as each input format of the report writes it, for tests
// that compare the formats, or labels in memory, with one another.
//
// A `Listing` is the memberships of one input in order: read identifier and label. `written` gives
// its text in a format: a truth table (READ<TAB>LABEL, or LABEL<TAB>READ for truth-rev) in
// listing order, and the tool outputs (mmseqs, CD-HIT, --uc) and cluster files cluster by
// cluster, in order of each cluster's first member, its first member its representative. Reads
// are named by their identifiers' decimal text, so that a cluster file's reads and a named
// input's are the same reads. `randomListing` makes one from a seed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "names/cluster_formats.hpp"

namespace clusterscore::test_support {

struct Listing {
    std::vector<std::pair<std::uint32_t, std::int64_t>> reads;  // identifier, label
};

// The listing's clusters in order of their first member, each its reads in listing order.
inline std::vector<std::vector<std::uint32_t>> clustersOf(const Listing& listing) {
    std::map<std::int64_t, std::size_t> number;
    std::vector<std::vector<std::uint32_t>> clusters;
    for (const auto& [read, label] : listing.reads) {
        const auto [at, fresh] = number.try_emplace(label, clusters.size());
        if (fresh) clusters.emplace_back();
        clusters[at->second].push_back(read);
    }
    return clusters;
}

// The listing in `format`; none: a cluster file.
inline std::string written(const Listing& listing, std::optional<InputFormat> format) {
    std::string text;
    const auto name = [](std::uint32_t read) { return std::to_string(read); };
    if (format == InputFormat::truth || format == InputFormat::truthReversed) {
        for (const auto& [read, label] : listing.reads) {
            std::string cluster = std::to_string(label);
            cluster.insert(cluster.begin(), 'L');
            text += format == InputFormat::truth ? name(read) : cluster;
            text += '\t';
            text += format == InputFormat::truth ? cluster : name(read);
            text += '\n';
        }
        return text;
    }
    const std::vector<std::vector<std::uint32_t>> clusters = clustersOf(listing);
    for (std::size_t c = 0; c < clusters.size(); ++c) {
        const std::vector<std::uint32_t>& reads = clusters[c];
        const std::string representative = name(reads[0]);
        if (!format) {
            for (std::size_t i = 0; i < reads.size(); ++i) {
                if (i > 0) text += ' ';
                text += name(reads[i]);
            }
            text += '\n';
        } else if (*format == InputFormat::mmseqs) {
            for (const std::uint32_t read : reads)
                text += representative + "\t" + name(read) + "\n";
        } else if (*format == InputFormat::cdhit) {
            text += ">Cluster " + std::to_string(c) + "\n";
            for (std::size_t i = 0; i < reads.size(); ++i) {
                text += std::to_string(i) + "\t300nt, >" + name(reads[i]) + "... " +
                        (i == 0 ? "*" : "at +/99.00%") + "\n";
            }
        } else if (*format == InputFormat::uc) {
            const std::string k = std::to_string(c);
            text += "S\t" + k + "\t300\t*\t*\t*\t*\t*\t" + representative + "\t*\n";
            for (std::size_t i = 1; i < reads.size(); ++i) {
                text += "H\t" + k + "\t300\t99.0\t+\t0\t0\t300M\t" + name(reads[i]) + "\t" +
                        representative + "\n";
            }
        }
    }
    return text;
}

// Reads [0, reads) in a random order, each in one of `clusters` labels, each left out with a
// chance of `lacking`; then `extra` reads from `reads` on.
inline Listing randomListing(std::uint32_t seed, std::uint32_t reads, std::uint32_t clusters,
                             double lacking = 0, std::uint32_t extra = 0) {
    std::mt19937 random(seed);
    std::vector<std::uint32_t> order(reads);
    for (std::uint32_t i = 0; i < reads; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    std::uniform_int_distribution<std::int64_t> label(0, clusters - 1);
    std::bernoulli_distribution left(lacking);
    Listing listing;
    for (const std::uint32_t read : order) {
        if (!left(random)) listing.reads.emplace_back(read, label(random) * 7 - 20);
    }
    for (std::uint32_t i = 0; i < extra; ++i)
        listing.reads.emplace_back(reads + i, label(random) * 7 - 20);
    return listing;
}

}  // namespace clusterscore::test_support
