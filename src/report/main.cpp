// clusterscore-report: scores several runs against one reference, reads matched by name in
// memory, and prints a row of scores and standard metrics per run.
//
// The call itself is the engine's (engine/report_call.hpp); this front end parses the command
// line, prints the engine's messages to standard error as they come, in input order, and
// writes the outputs: the per-cluster table and the page (report/detail_outputs.hpp), then the
// report on standard output.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/report_call.hpp"
#include "io/diagnostics.hpp"
#include "io/program_errors.hpp"
#include "io/shared_progress.hpp"
#include "output/staged_outputs.hpp"
#include "output/termination_signals.hpp"
#include "report/arguments.hpp"
#include "report/detail_outputs.hpp"
#include "util/thread_start.hpp"
#include "writing/report_table.hpp"

namespace {

using namespace clusterscore;
using namespace clusterscore::report;

constexpr std::string_view kProgram = "clusterscore-report";

// Every message of the program goes through here, which owns its name and escapes what it says.
// A message that meets a closed standard error ends the call as the pipe's signal would.
void printError(const std::string& message) {
    if (!printDiagnostic(kProgram, message) && errno == EPIPE) raisePipeSignal();
}

bool writeReport(const std::string& report) {
    const bool written = std::fwrite(report.data(), 1, report.size(), stdout) == report.size();
    if (std::fflush(stdout) == 0 && written) return true;
    if (errno == EPIPE) raisePipeSignal();
    printError(std::string("cannot write the report: ") + std::strerror(errno));
    return false;
}

// Holds each of the standard descriptors that is closed with /dev/null, opened so that using
// it fails as on a closed one (EBADF), so that no file that the call opens takes its number:
// a report printed to a closed standard output must fail, not land in an output file.
void holdClosedStandardDescriptors() {
    for (const int fd : {0, 1, 2}) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int null = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
        if (null >= 0 && null != fd) {
            ::dup3(null, fd, O_CLOEXEC);
            ::close(null);
        }
    }
}

int run(const Options& options, TerminationSignals& signals) {
    holdClosedStandardDescriptors();
    StagedOutputs staged{std::string(kProgram)};
    // Told before anything exists, so that a signal at any moment leaves the outputs' paths as
    // they were, whatever the call had made or moved by then.
    const SignalCleanup cleanup(signals, [&staged] { staged.abandon(); });
    DetailOutputs details(options, staged);
    SharedProgress progress{std::string(kProgram), options.inputs.size()};
    ReportRequest request;
    request.inputs.assign(options.inputs.begin(), options.inputs.end());
    request.table = options.table;
    request.threads = options.threads;
    request.details = &details;
    request.messages = printError;
    request.progress = &progress;
    const ReportTable table = scoreReport(request);
    // The files are in place before the report is printed, so that a printed report means
    // complete files; what they replaced is kept until the report is out, and put back if it
    // cannot be printed.
    details.finish(table.reference, table.rows);
    staged.commit();
    if (!writeReport(formatReport(options.output, table.reference, table.rows))) {
        staged.abandon();
        return 1;
    }
    // Complete: from here a signal no longer turns the call into a failure.
    signals.completed();
    staged.keep();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A write past the limit on file sizes (ulimit -f) fails with EFBIG, told as any write
    // error, instead of ending the call by SIGXFSZ with its staging left; before any thread.
    std::signal(SIGXFSZ, SIG_IGN);
    adviseOnThreadStart("lower --threads, or raise the limit on processes (ulimit -u)");
    TerminationSignals signals;  // first, so that every thread has the signals blocked
    std::ios::sync_with_stdio(false);
    return runReportingErrors(
        kProgram,
        [&] {
            auto parsed = parseArguments(argc, argv, std::cout);
            if (!parsed) return std::cout.flush() ? 0 : 1;
            for (const std::string& note : parsed->notes)
                printError(note);
            return run(*parsed, signals);
        },
        printError);
}
