// The engine against the command line: the same inputs give the same table, cell for cell, and
// the message sink receives what clusterscore-report prints on standard error, in the same
// order, its error last; a table read in ranges (a split size of one byte) gives what reading it
// in order gives, on one thread and several.
#include "engine/report_call.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "comparing/report_columns.hpp"
#include "io/file_error.hpp"
#include "io/file_ranges.hpp"
#include "support/row_figures.hpp"
#include "support/run_binary.hpp"
#include "support/test_folder.hpp"
#include "support/written_clusterings.hpp"
#include "util/score_text.hpp"

namespace clusterscore::report {
namespace {

using test_support::Listing;
using test_support::randomListing;
using test_support::writeFile;
using test_support::written;

const std::string kReport = REPORT_BINARY;
constexpr std::string_view kPrefix = "clusterscore-report: ";
constexpr std::uint64_t kInOrder = std::numeric_limits<std::uint64_t>::max();

using Cells = std::map<std::string, std::string>;

// What a call gave: its table's rows, cell by column name, and what it said, its error last.
struct Said {
    std::vector<Cells> rows;
    std::vector<std::string> messages;
};

std::string printed(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A cell as the command line's tsv writes it, the run's name as given.
std::string tsvCell(const ColumnValue& value) {
    struct Cell {
        std::string operator()(std::string_view name) const { return std::string(name); }
        std::string operator()(std::uint64_t count) const { return std::to_string(count); }
        std::string operator()(float score) const { return scoreText(score); }
        std::string operator()(double metric) const { return printed(metric); }
    };
    return std::visit(Cell{}, value);
}

// A row's cells, a column of comparing/report_columns.hpp's list each, as the command line's tsv
// writes them, or with `exact`, every bit of them.
Cells cellsOf(const RunRow& row, bool exact = false) {
    Cells cells;
    for (const ReportColumn& column : reportColumns()) {
        const ColumnValue value = column.valueIn(row);
        cells[std::string(column.name)] = exact ? test_support::figureText(value) : tsvCell(value);
    }
    return cells;
}

Said engineSays(ReportRequest request, bool exact = false) {
    Said said;
    request.messages = [&](const std::string& message) { said.messages.push_back(message); };
    try {
        const ReportTable table = scoreReport(request);
        for (const RunRow& row : table.rows)
            said.rows.push_back(cellsOf(row, exact));
    } catch (const InputError& error) {
        said.messages.push_back(error.what());
    }
    return said;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::vector<std::string> cellsOfLine(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t at = 0;
    for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
        cells.push_back(line.substr(at, tab - at));
    cells.push_back(line.substr(at));
    return cells;
}

// The command line's table and standard error, each message without the program's name; of the
// table, the columns that `known` names.
Said commandLineSays(const std::vector<std::string>& arguments, const Cells& known) {
    std::vector<std::string> argv{kReport};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const test_support::ProgramRun run = test_support::runProgram(argv);
    Said said;
    for (const std::string& line : linesOf(run.err)) {
        EXPECT_EQ(line.substr(0, kPrefix.size()), kPrefix) << line;
        said.messages.push_back(line.substr(kPrefix.size()));
    }
    if (run.status != 0) {
        EXPECT_EQ(run.out, "");
        return said;
    }
    const std::vector<std::string> lines = linesOf(run.out);
    EXPECT_FALSE(lines.empty());
    if (lines.empty()) return said;
    const std::vector<std::string> header = cellsOfLine(lines[0]);
    for (std::size_t l = 1; l < lines.size(); ++l) {
        const std::vector<std::string> cells = cellsOfLine(lines[l]);
        EXPECT_EQ(cells.size(), header.size()) << lines[l];
        Cells row;
        for (std::size_t c = 0; c < header.size() && c < cells.size(); ++c) {
            if (known.count(header[c]) > 0) row[header[c]] = cells[c];
        }
        said.rows.push_back(row);
    }
    return said;
}

// One input, as the command line names it and as the engine's request holds it.
struct Given {
    std::string argument;
    Input input;
};

Given given(const std::string& name, std::optional<InputFormat> format, const std::string& path) {
    const std::string formatWord(formatEntry(format).name);
    return {name + "=" + formatWord + ":" + path, Input{format, path, name}};
}

class ReportCall : public test_support::TestFolder {
  protected:
    Given write(const std::string& name, std::optional<InputFormat> format,
                const std::string& text) {
        const std::string path = in(name + ".txt");
        writeFile(path, text);
        return given(name, format, path);
    }
    Given write(const std::string& name, std::optional<InputFormat> format,
                const Listing& listing) {
        return write(name, format, written(listing, format));
    }

    // Checks that the engine gives what the command line gives for `inputs`.
    void expectAsCommandLine(const std::vector<Given>& inputs, unsigned threads) {
        ReportRequest request;
        request.threads = threads;
        std::vector<std::string> arguments{"--threads", std::to_string(threads)};
        for (const Given& input : inputs) {
            request.inputs.emplace_back(input.input);
            arguments.push_back(input.argument);
        }
        const Said engine = engineSays(request);
        const Said commandLine = commandLineSays(arguments, cellsOf(RunRow{}));
        EXPECT_EQ(engine.messages, commandLine.messages);
        EXPECT_EQ(engine.rows, commandLine.rows);
    }
};

const std::optional<InputFormat> kFormats[] = {
    std::nullopt,        InputFormat::truth, InputFormat::truthReversed,
    InputFormat::mmseqs, InputFormat::cdhit, InputFormat::uc,
};

std::string wordOf(std::optional<InputFormat> format) {
    return std::string(formatEntry(format).name);
}

TEST_F(ReportCall, EveryFormatScoresAsOnTheCommandLine) {
    for (const std::optional<InputFormat> referenceFormat : kFormats) {
        SCOPED_TRACE("reference " + wordOf(referenceFormat));
        std::vector<Given> inputs{
            write("reference", referenceFormat, randomListing(1, 300, 20, 0.05))};
        std::uint32_t seed = 2;
        for (const std::optional<InputFormat> format : kFormats) {
            inputs.push_back(
                write("run_" + wordOf(format), format, randomListing(seed++, 300, 30, 0.2, 7)));
        }
        for (const unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(threads);
            expectAsCommandLine(inputs, threads);
        }
    }
}

TEST_F(ReportCall, ClusterFilesAloneScoreAsOnTheCommandLine) {
    std::vector<Given> inputs{write("reference", std::nullopt, randomListing(5, 500, 40, 0.1))};
    for (std::uint32_t seed = 6; seed < 10; ++seed) {
        inputs.push_back(write("run" + std::to_string(seed), std::nullopt,
                               randomListing(seed, 500, 25, 0.3, seed)));
    }
    for (const unsigned threads : {1u, 3u})
        expectAsCommandLine(inputs, threads);
}

// Notes, warnings and summaries in input order, each input's error where it stands: the
// messages of the inputs before it, then the error, and none of the inputs after it.
TEST_F(ReportCall, MessagesComeInInputOrderWithTheFirstErrorLast) {
    const Given header = write("header", InputFormat::truth, "read\tlabel\n1\tA\n2\tA\n3\tB\n");
    const Given columns =
        write("columns", InputFormat::truth, "1\tA\tx\n2\tB\tx\n3\tB\tx\n4\tC\tx\n");
    const Given tool = write("tool", InputFormat::mmseqs, "1\t1\n1\t2\n3\t3\n");
    const Given badToken = write("bad", std::nullopt, "1 2\nthree\n");
    const Given digits = write("digits", std::nullopt, "1 2x\n3\n");
    const Given empty = write("empty", InputFormat::truth, "");
    const Given disjoint = write("disjoint", InputFormat::truth, "8\tA\n9\tB\n");
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        expectAsCommandLine({header, columns, tool, digits}, threads);
        expectAsCommandLine({tool, header, columns}, threads);  // a truth table after a tool's
        expectAsCommandLine({header, columns, badToken, tool}, threads);
        expectAsCommandLine({header, disjoint, columns}, threads);
        expectAsCommandLine({empty, header}, threads);
        expectAsCommandLine({digits, badToken, header}, threads);
        expectAsCommandLine({columns, header, tool, empty, badToken}, threads);
    }
}

TEST_F(ReportCall, TheDetailSinkIsAskedForEveryRunWhenItWantsTheDetail) {
    struct Counting final : ClusterDetails {
        bool wanted() const override { return true; }
        DetailSink sinkFor(std::size_t run, const std::string& name, const ClusterNames& ours,
                           const ClusterNames& theirs, unsigned) override {
            DetailSink sink;
            sink.detail = [this, run, name, &ours, &theirs](const ComparisonDetail& detail) {
                const std::lock_guard lock(mutex);
                seen[run] = name + " " + std::to_string(detail.referenceClusters()) + " " +
                            std::to_string(detail.runClusters()) + " " + ours.of(0) + " " +
                            theirs.of(0);
            };
            return sink;
        }
        std::mutex mutex;
        std::map<std::size_t, std::string> seen;
    };
    const Given reference = write("reference", InputFormat::truth, "1\tA\n2\tA\n3\tB\n");
    const Given numbered = write("numbered", std::nullopt, "3 1\n2\n");
    const Given tool = write("tool", InputFormat::mmseqs, "2\t2\n2\t1\n3\t3\n");
    for (const unsigned threads : {1u, 3u}) {
        Counting details;
        ReportRequest request;
        request.inputs = {reference.input, numbered.input, tool.input};
        request.threads = threads;
        request.details = &details;
        scoreReport(request);
        EXPECT_EQ(details.seen, (std::map<std::size_t, std::string>{{0, "numbered 2 2 A 0"},
                                                                    {1, "tool 2 2 A 2"}}));
    }
    // Labels' clusters are named by their labels, by identifier and beside a named input.
    const std::vector<std::int64_t> labels{-4, 9, 9, -4};
    for (const bool byName : {false, true}) {
        Counting details;
        ReportRequest request;
        request.inputs = {LabelInput{"held", labels, {}, {}}, numbered.input};
        if (byName) request.inputs.emplace_back(tool.input);
        request.details = &details;
        scoreReport(request);
        EXPECT_EQ(details.seen.at(0), "numbered 2 2 -4 0");
    }
}

// A split size of one byte reads every table in ranges of its file side by side, on two
// threads or more: the same rows, to the last bit, and the same messages as reading in order.
TEST_F(ReportCall, TablesReadInRangesScoreAsReadInOrder) {
    Listing reference = randomListing(11, 20000, 300, 0.05);
    const Given truth = write("truth", InputFormat::truth,
                              "read\tlabel\n" + written(reference, InputFormat::truth));
    std::vector<Given> inputs{truth};
    std::uint32_t seed = 12;
    for (const std::optional<InputFormat> format :
         {std::optional<InputFormat>(InputFormat::mmseqs), std::optional(InputFormat::truth),
          std::optional(InputFormat::truthReversed), std::optional(InputFormat::cdhit),
          std::optional<InputFormat>()}) {
        inputs.push_back(
            write("run_" + wordOf(format), format, randomListing(seed++, 20000, 500, 0.1, 30)));
    }
    ReportRequest request;
    for (const Given& input : inputs)
        request.inputs.emplace_back(input.input);
    request.threads = 1;
    request.splitFrom = kInOrder;
    const Said inOrder = engineSays(request, true);
    ASSERT_EQ(inOrder.rows.size(), inputs.size() - 1);
    for (const unsigned threads : {1u, 2u, 5u}) {
        SCOPED_TRACE(threads);
        request.threads = threads;
        request.splitFrom = 1;
        const Said inRanges = engineSays(request, true);
        EXPECT_EQ(inRanges.messages, inOrder.messages);
        EXPECT_EQ(inRanges.rows, inOrder.rows);
    }
}

// The searches for a run's first lacking and first outside read, in ranges of a split size of
// one byte, name what the searches in order name, wherever the reads stand, past odd bytes at
// the seams (carriage returns, byte-order marks, comments, empty lines, a header-like line).
TEST_F(ReportCall, SearchesInRangesNameTheReadsThatTheOrderNames) {
    const std::string bom = "\xef\xbb\xbf";
    std::string truth = "read\tlabel\n";
    std::string mmseqs;
    std::string clusters;
    for (int i = 0; i < 400; ++i) {
        const std::string read = std::to_string(i);
        const char* odd = i % 7 == 0 ? "\r\n" : "\n";
        if (i % 11 == 0) truth.append("# a comment\n");
        if (i % 13 == 0) truth.append("\n");
        if (i == 200) truth.append("read_id\ttaxon\n");  // data here
        if (i % 17 == 5) truth.append(bom);
        truth.append(read).append("\tg").append(std::to_string(i % 9)).append(odd);
        // The runs lack the header-like line, two reference reads late in the file, and list
        // reads outside it late.
        if (i == 350 || i == 351) continue;
        if (i % 19 == 3) mmseqs.append("# a comment\n\n");
        mmseqs.append("c").append(std::to_string(i / 6)).append("\t");
        if (i % 17 == 5) mmseqs.append(bom);  // inside its line: part of the name, as above
        mmseqs.append(read).append(odd);
        clusters.append(read).append(i % 5 == 4 ? "\n" : " ");
    }
    mmseqs.append("c1\tx1\r\nc2\t").append(bom).append("x2\n");
    clusters.append("\n4000 4001\n");
    const std::vector<Given> inputs{write("truth", InputFormat::truth, truth),
                                    write("mmseqs", InputFormat::mmseqs, mmseqs),
                                    write("clusters", std::nullopt, clusters)};
    ReportRequest request;
    for (const Given& input : inputs)
        request.inputs.emplace_back(input.input);
    request.splitFrom = kInOrder;
    request.searchSplitFrom = kInOrder;
    const Said inOrder = engineSays(request, true);
    ASSERT_EQ(inOrder.rows.size(), 2u);
    ASSERT_EQ(inOrder.messages.size(), 4u);
    EXPECT_NE(inOrder.messages[2].find("(first: \"x1\")"), std::string::npos)
        << inOrder.messages[2];
    EXPECT_NE(inOrder.messages[2].find("(first: \"read_id\")"), std::string::npos)
        << inOrder.messages[2];
    // Threads enough that, on some of them, a range of the reference starts at the header-like
    // line, which a later range must read as data.
    const std::uint64_t headerLike = truth.find("read_id");
    bool seamAtHeaderLike = false;
    for (unsigned threads = 2; threads <= 32; ++threads) {
        const std::vector<std::uint64_t> ends =
            FileRanges::open(inputs[0].input.path)->cutsAfterLineFeeds(threads);
        seamAtHeaderLike =
            seamAtHeaderLike || std::find(ends.begin(), ends.end(), headerLike) != ends.end();
        for (const std::uint64_t splitFrom : {std::uint64_t{1}, kInOrder}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, parsed from " << splitFrom);
            request.threads = threads;
            request.splitFrom = splitFrom;
            request.searchSplitFrom = 1;
            const Said inRanges = engineSays(request, true);
            EXPECT_EQ(inRanges.messages, inOrder.messages);
            EXPECT_EQ(inRanges.rows, inOrder.rows);
        }
    }
    EXPECT_TRUE(seamAtHeaderLike);
}

// Runs that repeat reads, each read once: a --uc run and a cluster file keep every read in the
// lowest cluster that lists it, as the command line does, and score the same in ranges as in
// order; a table that repeats a read, in one range or across two, fails as it fails in order,
// naming the same lines.
TEST_F(ReportCall, RunsThatRepeatReadsScoreAsOnTheCommandLineInRangesOrInOrder) {
    const Given truth = write("truth", InputFormat::truth, randomListing(21, 20000, 300, 0.05));
    Listing repeating = randomListing(22, 20000, 500, 0.1, 30);
    // Every eleventh membership listed again, under the label of one elsewhere in the listing.
    const std::size_t listed = repeating.reads.size();
    for (std::size_t k = 0; k < listed; k += 11) {
        repeating.reads.emplace_back(repeating.reads[k].first,
                                     repeating.reads[(k * 7 + 5) % listed].second);
    }
    const Given uc = write("uc", InputFormat::uc, repeating);
    const Given clusters = write("clusters", std::nullopt, repeating);
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        expectAsCommandLine({truth, uc, clusters}, threads);
    }
    Listing once = randomListing(23, 20000, 500, 0.1, 30);
    const std::string table = written(once, InputFormat::mmseqs);
    const std::string first = table.substr(0, table.find('\n') + 1);
    const std::size_t half = table.find('\n', table.size() / 2) + 1;
    const std::string rest = table.substr(half);
    const Given repeatsFirst = write("first", InputFormat::mmseqs, table + first);
    const Given repeatsNear =
        write("near", InputFormat::mmseqs,
              table.substr(0, half) + rest.substr(0, rest.find('\n') + 1) + rest);
    for (const Given& failing : {repeatsFirst, repeatsNear}) {
        ReportRequest request;
        request.inputs = {truth.input, uc.input, failing.input};
        request.threads = 1;
        request.splitFrom = kInOrder;
        const Said inOrder = engineSays(request, true);
        ASSERT_FALSE(inOrder.messages.empty());
        EXPECT_NE(inOrder.messages.back().find(" listed twice (first on line "), std::string::npos)
            << inOrder.messages.back();
        for (const unsigned threads : {1u, 2u, 5u}) {
            SCOPED_TRACE(failing.argument + ", " + std::to_string(threads) + " threads");
            request.threads = threads;
            request.splitFrom = 1;
            EXPECT_EQ(engineSays(request, true).messages, inOrder.messages);
            expectAsCommandLine({truth, uc, failing}, threads);
        }
    }
    ReportRequest request;
    request.inputs = {truth.input, uc.input, clusters.input};
    request.threads = 1;
    request.splitFrom = kInOrder;
    const Said inOrder = engineSays(request, true);
    ASSERT_EQ(inOrder.rows.size(), 2u);
    for (const unsigned threads : {2u, 5u}) {
        SCOPED_TRACE(threads);
        request.threads = threads;
        request.splitFrom = 1;
        const Said inRanges = engineSays(request, true);
        EXPECT_EQ(inRanges.messages, inOrder.messages);
        EXPECT_EQ(inRanges.rows, inOrder.rows);
    }
}

}  // namespace
}  // namespace clusterscore::report

namespace clusterscore::report {
namespace {

// A request's reads file: the same table and messages as the command line's --reads, in ranges
// and in order on one thread and several, every run's lacks the reads file's reads less its own;
// a run that names a read outside it fails as the command line fails, and a request of cluster
// files alone is refused.
TEST_F(ReportCall, AReadsFileScoresAsOnTheCommandLineInRangesOrInOrder) {
    constexpr std::uint32_t kReads = 20000;
    std::string fasta;
    for (std::uint32_t read = 0; read < kReads + 100; ++read)
        fasta.append(">").append(std::to_string(read)).append(" read\nACGT\n");
    writeFile(in("reads.fa"), fasta);
    const Given truth = write("truth", InputFormat::truth, randomListing(31, kReads, 300, 0.05));
    std::vector<Given> inputs{truth};
    std::uint32_t seed = 32;
    for (const std::optional<InputFormat> format :
         {std::optional<InputFormat>(InputFormat::mmseqs), std::optional(InputFormat::truth),
          std::optional(InputFormat::cdhit), std::optional<InputFormat>()}) {
        inputs.push_back(
            write("run_" + wordOf(format), format, randomListing(seed++, kReads, 500, 0.1, 60)));
    }
    ReportRequest request;
    request.reads = in("reads.fa");
    std::vector<std::string> arguments{"--reads", in("reads.fa")};
    for (const Given& input : inputs) {
        request.inputs.emplace_back(input.input);
        arguments.push_back(input.argument);
    }
    request.threads = 1;
    request.splitFrom = kInOrder;
    const Said inOrder = engineSays(request, true);
    ASSERT_EQ(inOrder.rows.size(), inputs.size() - 1);
    for (const Cells& row : inOrder.rows) {
        const std::uint64_t distinct = std::stoull(row.at("reads"));  // none repeated
        EXPECT_EQ(std::stoull(row.at("lacks")), kReads + 100 - distinct);
    }
    const Said commandLine = commandLineSays(arguments, cellsOf(RunRow{}));
    EXPECT_EQ(engineSays(request).rows, commandLine.rows);
    EXPECT_EQ(inOrder.messages, commandLine.messages);
    for (const unsigned threads : {2u, 5u}) {
        SCOPED_TRACE(threads);
        request.threads = threads;
        request.splitFrom = 1;
        const Said inRanges = engineSays(request, true);
        EXPECT_EQ(inRanges.messages, inOrder.messages);
        EXPECT_EQ(inRanges.rows, inOrder.rows);
    }

    // The run's reads past the reads file's: the first in its file is named, in ranges or not.
    const Given outside =
        write("outside", InputFormat::mmseqs, randomListing(40, kReads, 500, 0.1, 300));
    request.inputs = {truth.input, outside.input};
    const Said refused = commandLineSays(
        {"--reads", in("reads.fa"), truth.argument, outside.argument}, cellsOf(RunRow{}));
    ASSERT_FALSE(refused.messages.empty());
    EXPECT_NE(refused.messages.back().find("is not in the reads file " + in("reads.fa")),
              std::string::npos)
        << refused.messages.back();
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        request.threads = threads;
        request.splitFrom = threads == 1 ? kInOrder : 1;
        const Said said = engineSays(request);
        EXPECT_TRUE(said.rows.empty());
        EXPECT_EQ(said.messages, refused.messages);
    }

    const Given clusters = write("clusters", std::nullopt, randomListing(41, 100, 5));
    request.inputs = {clusters.input, clusters.input};
    EXPECT_THROW(scoreReport(request), std::invalid_argument);
}

}  // namespace
}  // namespace clusterscore::report
