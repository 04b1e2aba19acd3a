/*
 * Sets up signal and closed-pipe handling, then runs a program's body under its error reporting.
 */
#include "output/stoppable_program.hpp"

#include <csignal>

namespace clusterscore {

int runStoppable(const Program& program, const std::function<int(TerminationSignals&)>& body) {
    std::signal(SIGXFSZ, SIG_IGN);
    program.setUp();
    TerminationSignals signals;
    onClosedPipe(raisePipeSignal);
    // `signals` is destroyed only after reportErrors returns, so the reference body holds stays
    // valid.
    return program.reportErrors([&] { return body(signals); });
}

}  // namespace clusterscore
