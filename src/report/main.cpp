// clusterscore-report: scores several runs against one reference, reads matched by name in
// memory, and prints a row of scores and standard metrics per run.
//
// The call itself is the engine's (engine/report_call.hpp); this front end parses the command
// line, prints the engine's messages to standard error as they come, in input order (with -q
// its warnings only), and writes the outputs, once report/output_checks.hpp has let them: the
// per-cluster table and the page (report/detail_outputs.hpp), -o's report and the MultiQC
// table (report/table_outputs.hpp), then, without -o FILE, the report on standard output.

#include <sstream>
#include <string>
#include <string_view>

#include "engine/report_call.hpp"
#include "io/program.hpp"
#include "io/shared_progress.hpp"
#include "output/staged_outputs.hpp"
#include "output/stoppable_program.hpp"
#include "output/termination_signals.hpp"
#include "report/arguments.hpp"
#include "report/detail_outputs.hpp"
#include "report/output_checks.hpp"
#include "report/table_outputs.hpp"
#include "writing/report_table.hpp"

namespace {

using namespace clusterscore;
using namespace clusterscore::report;

constexpr std::string_view kProgram = "clusterscore-report";
constexpr Program kReporter(kProgram,
                            "lower --threads, or raise the limit on processes (ulimit -u)");

// Every message of the program goes through here: its name, escaped, and a closed pipe's signal.
void printError(const std::string& message) {
    kReporter.say(message);
}

// What -q leaves of the messages: the warnings.
bool isSaid(const Options& options, std::string_view message) {
    return !options.quiet || message.starts_with("warning: ");
}

int run(const Options& options, TerminationSignals& signals) {
    checkOutputs(options);
    StagedOutputs staged{std::string(kProgram)};
    // Told before anything exists, so that a signal at any moment leaves the outputs' paths as
    // they were, whatever the call had made or moved by then.
    const SignalCleanup cleanup(signals, [&staged] { staged.abandon(); });
    DetailOutputs details(options, staged);
    TableOutputs tables(options, staged);
    SharedProgress progress{std::string(kProgram), options.inputs.size()};
    ReportRequest request;
    request.inputs.assign(options.inputs.begin(), options.inputs.end());
    request.table = options.table;
    request.reads = options.reads;
    request.threads = options.threads;
    request.details = &details;
    request.messages = [&options](const std::string& message) {
        if (isSaid(options, message)) printError(message);
    };
    request.progress = options.quiet ? nullptr : &progress;
    const ReportTable table = scoreReport(request);
    // The files are in place before the report is printed, so that a printed report means
    // complete files; what they replaced is kept until the report is out, and put back if it
    // cannot be printed.
    details.finish(table.reference, table.rows);
    tables.finish(table.reference, table.rows);
    staged.commit();
    if (tables.toStandardOutput() &&
        !kReporter.printReport(formatReport(options.output, table.reference, table.rows))) {
        staged.abandon();
        return kExitFailure;
    }
    // Complete: from here a signal no longer turns the call into a failure.
    signals.completed();
    staged.keep();
    return kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
    return runStoppable(kReporter, [&](TerminationSignals& signals) {
        std::ostringstream helpOrVersion;
        auto parsed = parseArguments(argc, argv, helpOrVersion);
        if (!parsed) return kReporter.printHelp(helpOrVersion.str());
        for (const std::string& note : parsed->notes) {
            if (isSaid(*parsed, note)) printError(note);
        }
        return run(*parsed, signals);
    });
}
