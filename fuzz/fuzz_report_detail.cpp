// libFuzzer target: the report's detail of one run, on two cluster files from the input.
//
// The input is the reference's bytes, a 0x00 byte, then the run's bytes (no 0x00: the run is
// empty). Files that the reader refuses are skipped. For every pair that both read, the
// per-cluster table must hold a row per cluster of each side whose overlaps sum to the very
// scores of the row, the same text on one thread and on three, and the report page must draw
// every reference cluster in its size bins and stay under its bound. Anything else, or any
// sanitizer report, is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cluster_file.hpp"
#include "io/file_error.hpp"
#include "writing/per_cluster_table.hpp"
#include "writing/report_page.hpp"
#include "comparing/run_comparison.hpp"
#include "support/text_input.hpp"

namespace {

using namespace clusterscore;
using namespace clusterscore::report;

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "finding: %s\n", what.c_str());
    std::abort();
}

bool placed(std::string_view text, IdentifierReads& input) {
    try {
        parsing(ByteSource{"input.txt", test_support::textReader(std::string(text), 7)},
                input.placements, input.clusters, input.memberships);
    } catch (const InputError&) {
        return false;
    }
    return true;
}

std::string runRowsOf(const ComparisonDetail& detail, unsigned threads) {
    std::string rows;
    const ClusterNames numbered;
    writeRunRows(detail, "run", numbered, numbered, false, threads,
                 [&](std::string_view block) { rows.append(block); });
    return rows;
}

bool sameScore(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    IdentifierReads reference, run;
    if (!placed(input.substr(0, cut), reference) ||
        !placed(cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1), run) ||
        reference.placements.size == 0) {
        return 0;
    }
    const std::vector<std::uint64_t> sizes = clusterSizes(reference);
    std::string table;
    RunPictures pictures;
    const ClusterNames numbered;
    DetailSink sink;
    sink.referenceRows = [&](const ReferenceProgress& progress) {
        writeReferenceRows(progress, "run", numbered, numbered, false, 1,
                           [&](std::string_view block) { table.append(block); });
    };
    sink.detail = [&](const ComparisonDetail& detail) {
        const std::string runRows = runRowsOf(detail, 1);
        if (runRowsOf(detail, 3) != runRows) finding("the run rows differ on three threads");
        table += runRows;
        pictures = picturesOf(detail, numbered, numbered);
    };
    // Two threads: the reference rows are taken while the comparison runs.
    const RunRow row = compareRun(reference, sizes, run, 2, sink);

    // Rows: run, side, cluster, size, best, overlap, partners, lacking.
    std::uint64_t rows = 0, referenceRows = 0, referenceSum = 0, runSum = 0;
    for (std::size_t at = 0; at < table.size(); at = table.find('\n', at) + 1) {
        std::vector<std::string> fields;
        const std::string line = table.substr(at, table.find('\n', at) - at);
        for (std::size_t from = 0;;) {
            const std::size_t tab = line.find('\t', from);
            fields.push_back(line.substr(from, tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        if (fields.size() != 8) finding("a row of " + std::to_string(fields.size()) + " fields");
        ++rows;
        const std::uint64_t overlap = std::stoull(fields[5]);
        if (fields[1] == "reference") {
            ++referenceRows;
            referenceSum += overlap;
        } else {
            runSum += overlap;
        }
    }
    if (referenceRows != reference.clusters ||
        rows != std::uint64_t{reference.clusters} + run.clusters)
        finding("not a row per cluster of each side");
    const float sensitivity =
        static_cast<float>(referenceSum) / static_cast<float>(row.lacks + run.memberships);
    const float precision = static_cast<float>(runSum) / static_cast<float>(run.memberships);
    if (!sameScore(sensitivity, row.sensitivity) || !sameScore(precision, row.precision))
        finding("the overlaps do not sum to the scores");

    std::uint64_t binned = 0;
    for (const SizeBin& bin : pictures.bins)
        binned += bin.clusters;
    std::uint64_t nonEmpty = 0;
    for (const std::uint64_t clusterSize : sizes)
        nonEmpty += clusterSize > 0;
    if (binned != nonEmpty) finding("the size bins miss clusters");
    const std::string page =
        reportPage(ReferenceSummary{"reference", reference.placements.size, reference.clusters},
                   {row}, {pictures}, PageCall{{"clusterscore-report", "reference", "run"}, ""});
    if (page.size() >= 5u << 20) finding("the page is too large");
    return 0;
}
