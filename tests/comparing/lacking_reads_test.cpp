// The lowest identifier that a run lacks, found by one merge of two sets of placements, is the
// least of what the reference holds and the run does not, native or packed alike.
#include "comparing/lacking_reads.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "reader/read_buckets.hpp"

namespace clusterscore::report {
namespace {

SortedPlacements placementsOf(const std::set<std::uint32_t>& reads, bool packed) {
    ReadBuckets buckets;
    for (const std::uint32_t read : reads)
        buckets.add(mixRead(read), read % 300);
    SortedPlacements placements = buckets.finish();
    if (packed) packPlacements(placements, 300);
    return placements;
}

TEST(LowestLackingIdentifier, IsTheLeastReferenceReadThatTheRunLacks) {
    std::mt19937 random(5);
    std::set<std::uint32_t> reference;
    while (reference.size() < 50000)
        reference.insert(random() % 200000);
    // the extremes of the reads and of their mixes, the order that placements are sorted in
    reference.insert({0u, 0xFFFFFFFFu, unmixRead(0xFFFFFFFFu), unmixRead(1u)});
    std::set<std::uint32_t> most = reference;  // lacks two: the highest read, and one between
    most.erase(0xFFFFFFFFu);
    most.erase(*std::next(reference.begin(), 777));
    std::set<std::uint32_t> lacksOnlyZero = reference;
    lacksOnlyZero.erase(0u);
    std::set<std::uint32_t> others = {7u, 9u, 250001u};  // shares nothing
    const struct {
        const std::set<std::uint32_t>* run;
        const char* what;
    } cases[] = {
        {&reference, "lacks none"},
        {&most, "lacks a few"},
        {&lacksOnlyZero, "lacks the lowest read"},
        {&others, "shares none"},
    };
    for (const bool packed : {false, true}) {
        const SortedPlacements ours = placementsOf(reference, packed);
        for (const auto& [run, what] : cases) {
            SCOPED_TRACE(std::string(what) + (packed ? ", packed" : ""));
            std::optional<std::uint32_t> expected;
            for (const std::uint32_t read : reference) {
                if (run->count(read) == 0) {
                    expected = read;
                    break;
                }
            }
            EXPECT_EQ(lowestLackingIdentifier(ours, placementsOf(*run, packed)), expected);
            EXPECT_EQ(lowestLackingIdentifier(ours, placementsOf(*run, !packed)), expected);
        }
    }
}

}  // namespace
}  // namespace clusterscore::report
