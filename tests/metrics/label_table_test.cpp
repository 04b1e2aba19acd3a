/*
 * Checks that coding labels and then counting code pairs gives the same table as a plain count in
 * ordered maps, for several label types, ranges and thread counts. Each side goes through
 * codeLabels on its own, labelTable joins the two code sequences, and builtOf turns codes back
 * into labels so that its result can be compared with expectedOf, which never sees a code. The
 * later tests compare scores with those of tableFromLabels and expect sides of unequal length to
 * throw.
 */
#include "metrics/label_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "metrics/scores.hpp"

namespace clusterscore::metrics {
namespace {

// The table as (reference label, run label) -> count, and each side's sizes by label: what no
// numbering of the clusters changes.
struct LabelledTable {
    // Keys are widened to 64 bits so that one type holds the labels of every type tested here.
    std::map<std::pair<std::int64_t, std::int64_t>, std::uint64_t> cells;
    std::map<std::int64_t, std::uint64_t> reference, run;
    friend bool operator==(const LabelledTable&, const LabelledTable&) = default;
};

// Indexes both vectors by the reference's length, so run must be at least as long.
template <typename Label>
LabelledTable expectedOf(const std::vector<Label>& reference, const std::vector<Label>& run) {
    LabelledTable out;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        ++out.cells[{reference[i], run[i]}];
        ++out.reference[reference[i]];
        ++out.run[run[i]];
    }
    return out;
}

// Each code's label, from where it first stands.
template <typename Label>
std::map<std::uint32_t, std::int64_t> labelsOf(const LabelCodes& codes,
                                               const std::vector<Label>& labels) {
    std::map<std::uint32_t, std::int64_t> out;
    // emplace keeps the first label seen for a code. If labels 5 and 9 shared code 0, both would
    // be counted under 5 and the comparison with expectedOf would fail.
    for (std::size_t i = 0; i < labels.size(); ++i)
        out.emplace(codes.codes[i], labels[i]);
    return out;
}

template <typename Label>
LabelledTable builtOf(const std::vector<Label>& reference, const std::vector<Label>& run,
                      unsigned threads) {
    const LabelCodes r = codeLabels(std::span<const Label>(reference), threads);
    const LabelCodes c = codeLabels(std::span<const Label>(run), threads);
    const ContingencyTable table = labelTable(r, c, threads);
    // Throws on an inconsistent table, before its codes are used for lookups below.
    checkTable(table);
    const auto rowLabel = labelsOf(r, reference), columnLabel = labelsOf(c, run);
    LabelledTable out;
    for (const ContingencyCell& cell : table.cells) {
        const auto key = std::pair(rowLabel.at(cell.reference), columnLabel.at(cell.run));
        // The assignment below would overwrite an earlier count, so a repeated pair is reported
        // here.
        EXPECT_EQ(out.cells.count(key), 0u) << "a cell listed twice";
        out.cells[key] = cell.count;
    }
    for (std::uint32_t i = 0; i < table.referenceSizes.size(); ++i) {
        // A code of size 0 has no item and so no label: at() would throw for it, and expectedOf
        // lists only labels that occur.
        if (table.referenceSizes[i] > 0) out.reference[rowLabel.at(i)] = table.referenceSizes[i];
    }
    for (std::uint32_t i = 0; i < table.runSizes.size(); ++i) {
        if (table.runSizes[i] > 0) out.run[columnLabel.at(i)] = table.runSizes[i];
    }
    return out;
}

TEST(LabelTable, GivesEveryCellAndSizeOnAnyThreadsForNarrowAndWideLabels) {
    std::mt19937_64 random(11);
    // Labels in a narrow range (offsets), spread over 2^40 (hashing), and at both ends of the
    // type (offsets that must not overflow).
    const std::vector<std::pair<std::int64_t, std::int64_t>> ranges = {
        {0, 40},
        {-5, 3000},
        {0, std::int64_t{1} << 40},
        {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}};
    for (const auto& [low, high] : ranges) {
        for (const std::size_t items :
             {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{140000}}) {
            std::uniform_int_distribution<std::int64_t> label(low, high);
            std::vector<std::int64_t> reference(items), run(items);
            for (std::size_t i = 0; i < items; ++i) {
                reference[i] = label(random);
                // About three in four run labels follow the reference, three neighbours to one (9,
                // 10 and 11 all give 3), so cells collect repeated pairs in the narrow ranges.
                run[i] = random() % 4 == 0 ? label(random) : reference[i] / 3;
            }
            const LabelledTable expected = expectedOf(reference, run);
            for (const unsigned threads : {1u, 3u, 8u})
                EXPECT_EQ(builtOf(reference, run, threads), expected)
                    << "items " << items << ", labels from " << low << ", threads " << threads;
        }
    }
}

TEST(LabelTable, SmallUnsignedAndSignedTypesCodeTheirWholeRange) {
    std::vector<std::int8_t> reference, run;
    std::vector<std::uint8_t> reference8, run8;
    for (int i = 0; i < 1000; ++i) {
        // 37 is odd, so any 256 consecutive i reach all 256 values; i = 7 gives 131, which wraps
        // to -125.
        reference.push_back(static_cast<std::int8_t>(i * 37 - 128));
        // The two labels lie 255 apart, a difference that int8_t itself cannot hold.
        run.push_back(static_cast<std::int8_t>(i % 5 == 0 ? 127 : -128));
        reference8.push_back(static_cast<std::uint8_t>(i * 37));
        run8.push_back(static_cast<std::uint8_t>(i % 5 == 0 ? 255 : 0));
    }
    EXPECT_EQ(builtOf(reference, run, 4), expectedOf(reference, run));
    EXPECT_EQ(builtOf(reference8, run8, 4), expectedOf(reference8, run8));
}

TEST(LabelTable, TheScoresAreThoseOfTheTableFromLabels) {
    std::mt19937_64 random(5);
    std::vector<std::uint32_t> reference(50000), run(50000);
    for (std::size_t i = 0; i < reference.size(); ++i) {
        reference[i] = static_cast<std::uint32_t>(random() % 700);
        run[i] = random() % 3 == 0 ? static_cast<std::uint32_t>(random() % 900) : reference[i];
    }
    const Scores expected = score(tableFromLabels(reference, run));
    const Scores built = score(labelTable(codeLabels(std::span<const std::uint32_t>(reference), 4),
                                          codeLabels(std::span<const std::uint32_t>(run), 4), 4));
    // Compared exactly, without a tolerance, so both tables must lead to the same rounding.
    EXPECT_EQ(std::tie(built.ari, built.nmi, built.ami, built.fmi, built.vMeasure),
              std::tie(expected.ari, expected.nmi, expected.ami, expected.fmi, expected.vMeasure));
}

TEST(LabelTable, SidesOfDifferentLengthsAreRefused) {
    const std::vector<std::int32_t> three = {0, 1, 2}, two = {0, 1};
    // Each codeLabels call sees one side only, so the mismatch of 3 against 2 can first show in
    // labelTable.
    EXPECT_THROW(labelTable(codeLabels(std::span<const std::int32_t>(three)),
                            codeLabels(std::span<const std::int32_t>(two))),
                 std::invalid_argument);
}

}  // namespace
}  // namespace clusterscore::metrics
