// libFuzzer target: the report's whole call on a reference and one or two runs, read in ranges
// of their files side by side against the same inputs read in order.
//
// The input is two bytes of choices, then the reference's bytes, a 0x00 byte, the first run's
// bytes and, when a second run is chosen, a 0x00 byte and its bytes. The first byte picks the
// reference's format (bits 0-2, modulo 6: cdhit, uc, mmseqs, truth, truth-rev, a cluster
// file), the first run's (bits 3-5) and the header rule (bits 6-7: detect, skip, keep,
// detect); the second byte the second run's format (bits 0-2, modulo 7, 6 for none), the
// columns that --columns picks (bits 3-4: none, "2,1", "read,label", "id,3") and a count of
// threads that moves the seams (bits 5-7: 3, 5, 7, 11, 16, 24, 32, 48). The inputs are written to
// files of one folder, made once a process, and read, and searched again for a run's first
// lacking and outside reads, with a split size of nothing, so that the tables are cut into
// ranges whose seams land inside the fuzzed bytes:
//   - each table on its own, on 2, 4 and the chosen threads: its notes or error, and every read
//     by its name's fingerprint and cluster, must be those of the table read in order (a name
//     that a seam changes changes no count of the call where no other input lists it);
//   - the whole call (engine/report_call.hpp), on 2 and 4 threads: its messages (notes,
//     warnings, summaries, the error that ends it), every figure of every row, as its bits, and
//     every cluster's detail (its name, size, best overlap, partners and lacking reads) must be
//     those of the call in order on one thread.
// Anything else, or any sanitizer report, is a finding.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "comparing/run_comparison.hpp"
#include "engine/report_call.hpp"
#include "inputs/named_reads.hpp"
#include "io/file_error.hpp"
#include "io/shared_progress.hpp"
#include "names/format_table.hpp"
#include "support/row_figures.hpp"

namespace {

using namespace clusterscore;
using namespace clusterscore::report;

constexpr std::uint64_t kInOrder = std::numeric_limits<std::uint64_t>::max();

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "finding: %s\n", what.c_str());
    std::abort();
}

// The folder of this process's inputs, made on the first call and removed at its exit.
std::string madeFolder;

void removeFolder() {
    std::error_code error;
    std::filesystem::remove_all(madeFolder, error);
}

const std::string& folder() {
    if (madeFolder.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fuzz_engine.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) finding("no temporary folder");
        madeFolder = pattern;
        std::atexit(removeFolder);
    }
    return madeFolder;
}

struct Chosen {
    const char* extension;
    std::optional<InputFormat> format;  // none: a cluster file
};

constexpr std::array<Chosen, 6> kFormats{{{"clstr", InputFormat::cdhit},
                                          {"uc", InputFormat::uc},
                                          {"tsv", InputFormat::mmseqs},
                                          {"tsv", InputFormat::truth},
                                          {"tsv", InputFormat::truthReversed},
                                          {"txt", std::nullopt}}};

Input written(const std::string& name, const Chosen& chosen, std::string_view bytes) {
    const std::string path = folder() + "/" + name + "." + chosen.extension;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) finding("cannot write " + path);
    return Input{chosen.format, path, name};
}

// An input's cluster names, as the per-cluster table shows them.
std::string namesOf(const std::string& input, const ClusterNames& names, std::uint32_t clusters) {
    std::string text = input + " clusters";
    for (std::uint32_t c = 0; c < clusters; ++c)
        text.append(" ").append(names.of(c));
    return text;
}

// One input read on its own, as the call reads the reference: its notes or its error, and
// every read by its fingerprint and cluster, bucket by bucket, with its clusters' names.
std::string readText(const Input& input, const TableRules& table, unsigned threads,
                     std::uint64_t splitFrom) {
    std::string text;
    SharedProgress progress("clusterscore-report", 1);
    try {
        const NamedReads read = readNamedReads(
            input, table, threads, progress, [&](const std::string& note) { text += note + "\n"; },
            true, splitFrom);
        text += std::to_string(read.reads) + " reads, " + std::to_string(read.memberships) +
                " memberships, first " + read.firstRead + "\n";
        for (const std::vector<NamedRead>& bucket : read.buckets) {
            for (const NamedRead& r : bucket) {
                text += std::to_string(r.high) + " " + std::to_string(r.low) + " " +
                        std::to_string(r.cluster) + "\n";
            }
        }
        text += namesOf(read.name, read.clusterNames, read.clusters) + "\n";
    } catch (const InputError& error) {
        text += std::string("error: ") + error.what() + "\n";
    }
    return text;
}

// Each cluster of either side of each run's comparison, as the per-cluster table and the page
// take it: its name, size, best overlap, partners and reads lacking on the other side.
class DetailText final : public ClusterDetails {
  public:
    explicit DetailText(std::size_t runs) : runs_(runs) {}

    bool wanted() const override { return true; }
    DetailSink sinkFor(std::size_t run, const std::string& name, const ClusterNames& referenceNames,
                       const ClusterNames& runNames, unsigned) override {
        DetailSink sink;
        sink.detail = [this, run, name, &referenceNames,
                       &runNames](const ComparisonDetail& detail) {
            std::string& text = runs_.at(run);
            text = name + "\n";
            const auto line = [&](const char* side, const std::string& cluster,
                                  const ClusterMatch& match) {
                text += std::string(side) + " " + cluster + " " + std::to_string(match.size) + " " +
                        std::to_string(match.best.otherCluster) + " " +
                        std::to_string(match.best.moreSharedReads) + " " +
                        std::to_string(match.partners) + " " + std::to_string(match.lacking) + "\n";
            };
            for (std::uint32_t r = 0; r < detail.referenceClusters(); ++r)
                line("reference", referenceNames.of(r), detail.reference(r));
            for (std::uint32_t c = 0; c < detail.runClusters(); ++c)
                line("run", runNames.of(c), detail.run(c));
        };
        return sink;
    }

    std::string text() const {
        std::string all;
        for (const std::string& run : runs_)
            all += run;
        return all;
    }

  private:
    std::vector<std::string> runs_;  // by run, written by its comparison's thread
};

// The report's call as the command line makes it: the messages it says, in order, up to the
// error that ends it, the reference's summary, every row and every cluster's detail.
std::string callText(const std::vector<Input>& inputs, const TableRules& table, unsigned threads,
                     std::uint64_t splitFrom) {
    std::string text;
    DetailText details(inputs.size() - 1);
    ReportRequest request;
    request.inputs.assign(inputs.begin(), inputs.end());
    request.table = table;
    request.threads = threads;
    request.details = &details;
    request.messages = [&](const std::string& message) { text += message + "\n"; };
    request.splitFrom = splitFrom;
    request.searchSplitFrom = splitFrom;
    try {
        const ReportTable report = scoreReport(request);
        text += report.reference.name + " " + std::to_string(report.reference.reads) + " " +
                std::to_string(report.reference.clusters) + "\n";
        for (const RunRow& row : report.rows) {
            for (const std::string& figure : test_support::rowFigures(row))
                text += figure + " ";
            text += "\n";
        }
        text += details.text();
    } catch (const InputError& error) {
        text += std::string("error: ") + error.what() + "\n";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);
    const Chosen& referenceFormat = kFormats[(data[0] & 7u) % 6];
    const Chosen& runFormat = kFormats[((data[0] >> 3) & 7u) % 6];
    const unsigned secondRun = (data[1] & 7u) % 7;
    const unsigned seamThreads = std::array{3u, 5u, 7u, 11u, 16u, 24u, 32u, 48u}[data[1] >> 5];
    const HeaderRule header = std::array{HeaderRule::detect, HeaderRule::skip, HeaderRule::keep,
                                         HeaderRule::detect}[data[0] >> 6];
    TableRules table(header);
    static constexpr std::array<std::array<const char*, 2>, 4> kColumns{
        {{"", ""}, {"2", "1"}, {"read", "label"}, {"id", "3"}}};
    table.readColumn = kColumns[(data[1] >> 3) & 3u][0];
    table.labelColumn = kColumns[(data[1] >> 3) & 3u][1];

    std::vector<std::string_view> pieces;
    for (std::size_t at = 0;;) {
        const std::size_t cut = input.find('\0', at);
        pieces.push_back(input.substr(at, cut == std::string_view::npos ? cut : cut - at));
        if (cut == std::string_view::npos || pieces.size() == 3) break;
        at = cut + 1;
    }
    pieces.resize(3);
    std::vector<Input> inputs{written("reference", referenceFormat, pieces[0]),
                              written("run1", runFormat, pieces[1])};
    if (secondRun < 6) inputs.push_back(written("run2", kFormats[secondRun], pieces[2]));
    // Cluster files alone are compared by identifier, with nothing to split.
    bool named = false;
    for (const Input& one : inputs)
        named = named || one.format.has_value();
    if (!named) return 0;

    // Each table on its own, its reads by their names' fingerprints.
    for (const Input& one : inputs) {
        if (!formatEntry(one.format).splitsInRanges) continue;
        const std::string inOrder = readText(one, table, 1, kInOrder);
        for (const unsigned threads : {2u, 4u, seamThreads}) {
            const std::string text = readText(one, table, threads, 0);
            if (text != inOrder) {
                finding(one.name + " read in ranges on " + std::to_string(threads) + " threads:\n" +
                        text + "in order:\n" + inOrder);
            }
        }
    }

    const std::string inOrder = callText(inputs, table, 1, kInOrder);
    // One thread reads in order whatever the split size.
    const std::pair<unsigned, std::uint64_t> calls[] = {{2, 0}, {4, 0}};
    for (const auto& [threads, splitFrom] : calls) {
        const std::string text = callText(inputs, table, threads, splitFrom);
        if (text != inOrder) {
            finding("on " + std::to_string(threads) + " threads, split from " +
                    std::to_string(splitFrom) + ":\n" + text + "in order on one thread:\n" +
                    inOrder);
        }
    }
    return 0;
}
