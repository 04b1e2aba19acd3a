// Running a program that writes files, so that a signal or a limit never leaves them half made.
//
// `runStoppable(program, body)` does what `Program::run` does (io/program.hpp), and around it:
// SIGXFSZ is ignored, so that a write past the limit on file sizes (ulimit -f) fails with EFBIG
// and is told as any write error instead of ending the call with its staging left; the
// program's setup and advice on threads come next, then the `TerminationSignals` (first of all
// threads, so that every later one leaves SIGINT, SIGTERM, SIGHUP and SIGPIPE to its watcher)
// that `body` is handed, to tell what a signal must clean up; and a message or the report that
// meets a closed pipe, SIGPIPE being blocked, hands the signal to the watcher
// (`raisePipeSignal`). Call it first thing in main, before any thread starts. The exit status is
// body's, or what its exception maps to, or 128 + the signal that stopped the call.
#pragma once

#include <functional>

#include "io/program.hpp"
#include "output/termination_signals.hpp"

namespace clusterscore {

int runStoppable(const Program& program, const std::function<int(TerminationSignals&)>& body);

}  // namespace clusterscore
