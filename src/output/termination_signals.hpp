// Ending the call cleanly when it is told to stop.
//
// `TerminationSignals` blocks SIGINT, SIGTERM, SIGHUP and SIGPIPE in the calling thread, and so
// in every thread started after it (construct it first thing in main, before any thread), and
// starts a thread that waits for them. When one comes, that thread runs the cleanup given to
// `onSignal` (the converter removes its staging folder and the folders it created) and then
// ends the process by the same signal, with its default action, so that the parent sees the
// conventional status (128 + signal in a shell). The cleanup runs on an ordinary thread, not in
// a signal handler, so it may take locks and call anything; it must not throw. A SIGPIPE that
// a write to a closed pipe raises is the writing thread's own and stays blocked there (the write
// fails with EPIPE): `raisePipeSignal` hands it to the watcher and waits for the watcher to end
// the process, a few seconds at most, unless the call has completed. Destroying the object
// drops the cleanup; a signal after that ends the process by its default action. Once told
// `completed` (the call's outputs are all in place and its report printed), the watcher takes every
// signal and does nothing, so that the call ends with its own status rather than report a failure
// that did not happen. Where the watcher cannot start (util/thread_start.hpp), the signals are
// left as they were, and telling a cleanup throws that `ThreadStartError`: a call that would
// leave files behind on a signal does not begin.
//
// A cleanup that refers to objects of a narrower scope is registered by a `SignalCleanup` of
// that scope, declared after them: its destructor drops the cleanup before they go, waiting
// for one under way (which then ends the process while they still exist), so that a signal as
// the scope ends never runs a cleanup on objects already destroyed.
#pragma once

#include <functional>
#include <memory>

namespace clusterscore {

class TerminationSignals {
  public:
    TerminationSignals();
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    void onSignal(std::function<void()> cleanup);
    void completed();

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
};

class SignalCleanup {
  public:
    SignalCleanup(TerminationSignals& signals, std::function<void()> cleanup);
    ~SignalCleanup();
    SignalCleanup(const SignalCleanup&) = delete;
    SignalCleanup& operator=(const SignalCleanup&) = delete;

  private:
    TerminationSignals& signals_;
};

// Sends SIGPIPE to the process, for the watcher to handle as if the kernel had sent it.
void raisePipeSignal();

}  // namespace clusterscore
