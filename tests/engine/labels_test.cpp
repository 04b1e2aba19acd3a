// Labels held in memory against the cluster files of the same clusters (one line a cluster, in
// order of its first read, read i's identifier i): the same table, to the last bit, and the same
// messages, compared by identifier and, beside a named input, by name; a read left out by the
// mask or by the missing label is a read the input lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/report_call.hpp"
#include "io/file_error.hpp"
#include "support/row_figures.hpp"
#include "support/test_folder.hpp"
#include "support/written_clusterings.hpp"

namespace clusterscore::report {
namespace {

using test_support::Listing;
using test_support::randomListing;
using test_support::writeFile;
using test_support::written;

// Labels by read, as a caller hands them: `present` 0 where the listing lacks the read, and
// with `marked`, the missing label there too, every other read's label its own.
struct HeldLabels {
    std::vector<std::int64_t> labels;
    std::vector<std::uint8_t> present;
};

constexpr std::int64_t kMissing = -1000;

HeldLabels labelsOf(const Listing& listing) {
    HeldLabels held;
    for (const auto& [read, label] : listing.reads) {
        if (read >= held.labels.size()) {
            held.labels.resize(read + 1, kMissing);
            held.present.resize(read + 1, 0);
        }
        held.labels[read] = label;
        held.present[read] = 1;
    }
    return held;
}

// The listing in read order, whose cluster file numbers its clusters as labels do.
Listing inReadOrder(Listing listing) {
    std::sort(listing.reads.begin(), listing.reads.end());
    return listing;
}

struct Outcome {
    std::vector<std::string> reference;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> messages;
};

Outcome outcomeOf(ReportRequest request) {
    Outcome outcome;
    request.messages = [&](const std::string& message) { outcome.messages.push_back(message); };
    const ReportTable table = scoreReport(request);
    outcome.reference = {table.reference.name, std::to_string(table.reference.reads),
                         std::to_string(table.reference.clusters)};
    for (const RunRow& row : table.rows)
        outcome.rows.push_back(test_support::rowFigures(row));
    return outcome;
}

class Labels : public test_support::TestFolder {};

TEST_F(Labels, ScoreAsTheClusterFilesOfTheSameClusters) {
    const std::vector<Listing> listings{
        inReadOrder(randomListing(21, 2000, 60, 0.05)),
        inReadOrder(randomListing(22, 2000, 90, 0.2, 40)),
        inReadOrder(randomListing(23, 2000, 5, 0.0)),
        inReadOrder(randomListing(24, 2000, 2000, 0.5, 3)),
    };
    std::vector<HeldLabels> held;
    for (const Listing& listing : listings)
        held.push_back(labelsOf(listing));
    // Beside a named input, every input is compared by name.
    const std::string named = in("named.tsv");
    writeFile(named, written(randomListing(25, 2100, 70, 0.1), InputFormat::truth));
    for (const bool byName : {false, true}) {
        for (const unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(std::to_string(byName) + " " + std::to_string(threads));
            ReportRequest files;
            ReportRequest labels;
            files.threads = labels.threads = threads;
            for (std::size_t i = 0; i < listings.size(); ++i) {
                const std::string name = i == 0 ? "reference" : "run" + std::to_string(i);
                const std::string path = in(name + ".txt");
                writeFile(path, written(listings[i], std::nullopt));
                files.inputs.emplace_back(Input{std::nullopt, path, name});
                // Half the inputs mark their missing reads by the mask, half by the label.
                LabelInput input{name, held[i].labels, {}, {}};
                if (i % 2 == 0) {
                    input.present = held[i].present;
                } else {
                    input.missing = kMissing;
                }
                labels.inputs.emplace_back(input);
            }
            if (byName) {
                files.inputs.emplace_back(Input{InputFormat::truth, named, "named"});
                labels.inputs.emplace_back(Input{InputFormat::truth, named, "named"});
            }
            const Outcome fromFiles = outcomeOf(files);
            const Outcome fromLabels = outcomeOf(labels);
            EXPECT_EQ(fromLabels.reference, fromFiles.reference);
            EXPECT_EQ(fromLabels.rows, fromFiles.rows);
            EXPECT_EQ(fromLabels.messages, fromFiles.messages);
        }
    }
}

TEST_F(Labels, AreReadWhereTheyLieWithoutACopy) {
    // The spans are the caller's: changing a label between two calls changes the second.
    std::vector<std::int64_t> reference{5, 5, 6, 6};
    std::vector<std::int64_t> run{1, 1, 2, 2};
    ReportRequest request;
    request.inputs = {LabelInput{"reference", reference, {}, {}}, LabelInput{"run", run, {}, {}}};
    EXPECT_EQ(scoreReport(request).rows.at(0).split, 0u);
    run[1] = 2;
    EXPECT_EQ(scoreReport(request).rows.at(0).split, 1u);
}

TEST_F(Labels, AMaskOfAnotherLengthIsRefusedUnderTheInputsName) {
    const std::vector<std::int64_t> labels{1, 2, 3};
    const std::vector<std::uint8_t> mask{1, 1};
    ReportRequest request;
    request.inputs = {LabelInput{"reference", labels, {}, {}}, LabelInput{"run", labels, mask, {}}};
    try {
        scoreReport(request);
        FAIL() << "no error";
    } catch (const InputError& error) {
        EXPECT_EQ(error.path(), "run");
        EXPECT_NE(error.reason().find("a mask of 2 reads for 3 labels"), std::string::npos)
            << error.what();
    }
}

TEST_F(Labels, AReferenceWithNoReadPresentFailsAsAnEmptyFile) {
    const std::vector<std::int64_t> labels{7, 7};
    const std::vector<std::uint8_t> none{0, 0};
    ReportRequest request;
    request.inputs = {LabelInput{"reference", labels, none, {}}, LabelInput{"run", labels, {}, {}}};
    try {
        scoreReport(request);
        FAIL() << "no error";
    } catch (const InputError& error) {
        EXPECT_EQ(error.path(), "reference");
        EXPECT_NE(error.reason().find("holds no reads"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace clusterscore::report
