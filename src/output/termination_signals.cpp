#include "output/termination_signals.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include "util/thread_start.hpp"

namespace clusterscore {

struct TerminationSignals::Shared {
    std::mutex mutex;
    std::function<void()> cleanup;
    bool completed = false;
    int unwatched = 0;  // why the watcher could not start; 0: it runs
};

namespace {

sigset_t terminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&signals, signal);
    return signals;
}

[[noreturn]] void endBySignal(int signal) {
    ::signal(signal, SIG_DFL);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal);  // in case the signal was ignored all the same
}

// The state of the watcher that runs, for `raisePipeSignal` to wait on; it lives as long as the
// watcher, which is never stopped.
std::atomic<TerminationSignals::Shared*> watched{nullptr};

}  // namespace

TerminationSignals::TerminationSignals() : shared_(std::make_shared<Shared>()) {
    const sigset_t signals = terminationSignals();
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // The thread keeps the shared state alive; it is never joined, since sigwait cannot be told
    // to stop, and the process ends around it.
    try {
        startDetached([shared = shared_, signals] {
            for (;;) {
                int signal = 0;
                while (::sigwait(&signals, &signal) != 0) {
                }
                // Held to the end: main's destructor of this object waits on it, so that the
                // process ends by the signal and never by a return from main in between.
                const std::lock_guard guard(shared->mutex);
                if (shared->completed) continue;
                if (shared->cleanup) shared->cleanup();
                endBySignal(signal);
            }
        });
    } catch (const ThreadStartError& error) {
        // The signals act as they would without this object until the first cleanup is told,
        // which fails: nothing exists yet that a signal would leave behind.
        ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        shared_->unwatched = error.error();
        return;
    }
    watched = shared_.get();
}

TerminationSignals::~TerminationSignals() {
    const std::lock_guard guard(shared_->mutex);
    shared_->cleanup = nullptr;
}

void TerminationSignals::completed() {
    const std::lock_guard guard(shared_->mutex);
    shared_->completed = true;
}

void TerminationSignals::onSignal(std::function<void()> cleanup) {
    if (cleanup && shared_->unwatched != 0) throw ThreadStartError(shared_->unwatched);
    const std::lock_guard guard(shared_->mutex);
    shared_->cleanup = std::move(cleanup);
}

SignalCleanup::SignalCleanup(TerminationSignals& signals, std::function<void()> cleanup)
    : signals_(signals) {
    signals_.onSignal(std::move(cleanup));
}

SignalCleanup::~SignalCleanup() {
    signals_.onSignal(nullptr);
}

void raisePipeSignal() {
    ::kill(::getpid(), SIGPIPE);
    // The watcher ends the process by the signal, unless the call has completed; until it has,
    // the caller waits, so that its own way out (a failure's return from main) never ends the
    // process first with another status. A watcher that takes the signal holds the state's lock
    // to the end of the process.
    TerminationSignals::Shared* shared = watched;
    if (shared == nullptr) return;
    for (int wait = 0; wait < 1000; ++wait) {
        {
            const std::lock_guard guard(shared->mutex);
            if (shared->completed) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace clusterscore
