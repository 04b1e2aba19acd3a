// libFuzzer target for the command lines of clusterscore-convert and clusterscore-report.
//
// The input is a command line, its arguments separated by NUL bytes. Each program's parser
// reads it: it must either give options that keep their promises (inputs with a path, at most
// one "-", a report with a reference and a run and a thread or more, columns given in pairs)
// or refuse it with a usage message of printable ASCII. Anything else, or any sanitizer report,
// is a finding. The report's --runs-from reads no file here: its list is the path's text, a
// line at each ','.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "convert/arguments.hpp"
#include "io/open_input.hpp"
#include "report/arguments.hpp"

namespace {

using namespace clusterscore;

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "finding: %s\n", what.c_str());
    std::abort();
}

void checkMessage(const std::string& message) {
    if (message.empty()) finding("an empty usage message");
    for (const unsigned char c : message) {
        if (c < 0x20 || c >= 0x7f) finding("a usage message with byte " + std::to_string(c));
    }
}

void checkColumns(const TableRules& rules) {
    if (rules.readColumn.empty() != rules.labelColumn.empty()) finding("half a --columns");
}

template <typename Parse, typename Check>
void parseWith(std::vector<std::string> arguments, Parse parse, Check check) {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::ostringstream out;
    try {
        if (const auto options = parse(static_cast<int>(arguments.size()), argv.data(), out)) {
            check(*options);
        } else if (out.str().empty()) {
            finding("neither options nor help");
        }
    } catch (const UsageError& error) {
        checkMessage(error.message);
    }
}

// A list of runs for --runs-from that is its path's text, a line at each ','.
std::vector<report::ListedRun> listInPath(const std::string& path) {
    std::vector<report::ListedRun> lines;
    std::uint64_t line = 0;
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t end = std::min(path.find(',', at), path.size());
        lines.push_back({path.substr(at, end - at), ++line});
        at = end + 1;
    }
    return lines;
}

std::optional<report::Options> parseReport(int argc, char** argv, std::ostream& out) {
    return report::parseArguments(argc, argv, out, listInPath);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments{"program"};
    std::string argument;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.push_back(argument);
            argument.clear();
        } else {
            argument += static_cast<char>(data[i]);
        }
    }
    arguments.push_back(argument);

    parseWith(arguments, parseArguments, [](const Options& options) {
        int standardInputs = 0;
        for (const Input& input : options.inputs) {
            if (input.path.empty()) finding("a converter input without a path");
            standardInputs += input.path == kStandardInputPath;
        }
        if (options.inputs.empty() || standardInputs > 1) finding("converter inputs broken");
        if (options.outDir.empty()) finding("an empty --out-dir");
        checkColumns(options.table);
    });
    parseWith(arguments, parseReport, [](const report::Options& options) {
        int standardInputs = 0;
        for (const report::Input& input : options.inputs) {
            if (input.path.empty() || input.name.empty()) finding("a report input without a path");
            standardInputs += input.path == kStandardInputPath;
        }
        if (options.inputs.size() < 2 || standardInputs > 1) finding("report inputs broken");
        if (options.threads == 0) finding("no thread");
        checkColumns(options.table);
    });
    return 0;
}
