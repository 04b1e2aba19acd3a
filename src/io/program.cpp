/*
 * Runs a program's body between process setup and error reporting, and does its writing on the
 * standard streams. `run` fills the closed standard descriptors and records the thread advice,
 * then calls the body and turns what it throws into a message and an exit status. Error messages
 * go through `say`; help, version and reports go through `writeOut`. A message or report, but not
 * the help, that fails with EPIPE calls the action in `closedPipeAction`, which all `Program`
 * objects of the process share.
 */
#include "io/program.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "io/build_commit.hpp"
#include "io/command_line.hpp"
#include "io/diagnostics.hpp"
#include "io/file_error.hpp"
#include "system/descriptors.hpp"
#include "util/thread_start.hpp"

#ifndef CLUSTERSCORE_VERSION
#define CLUSTERSCORE_VERSION "unknown"
#endif

namespace clusterscore {

namespace {

std::atomic<void (*)()> closedPipeAction{nullptr};

// Relies on errno as the failed write left it, so nothing that may change it can come in between.
// Where no action is set it returns, and the caller carries on.
void endOnClosedPipe() {
    if (errno != EPIPE) return;
    if (void (*const action)() = closedPipeAction.load()) action();
}

// Writes `text` whole on standard output and flushes it; false with errno set where it failed.
bool writeOut(std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && written;
}

void holdClosedStandardDescriptors() {
    for (const int fd : {0, 1, 2}) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // Standard input gets a write-only descriptor and the two outputs a read-only one. Going
        // upwards from 0, open normally returns `fd` itself, the lowest free number, and the copy
        // is skipped.
        const int null = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
        if (null >= 0 && null != fd) {
            duplicateOnto(null, fd);
            ::close(null);
        }
    }
}

}  // namespace

std::string versionLine(std::string_view program) {
    std::string line = std::string(program) + " " CLUSTERSCORE_VERSION;
    if (const std::string_view commit = buildCommit(); !commit.empty()) {
        line += " (commit ";
        line += commit;
        line += ')';
    }
    return line + "\n";
}

void onClosedPipe(void (*action)()) {
    closedPipeAction = action;
}

int Program::run(const std::function<int()>& body) const {
    setUp();
    // Only the body is covered by the handlers: an exception from `setUp` would leave `run`.
    return reportErrors(body);
}

void Program::setUp() const {
    holdClosedStandardDescriptors();
    if (threadAdvice_ != nullptr) adviseOnThreadStart(threadAdvice_);
}

int Program::reportErrors(const std::function<int()>& body) const {
    try {
        return body();
    } catch (const UsageError& error) {
        say(error.message);
        const std::string hint = "Try '" + std::string(name_) + " --help' for more information.\n";
        // Written directly, since `say` would put the program's name in front.
        std::fwrite(hint.data(), 1, hint.size(), stderr);
        return kExitUsage;
    } catch (const FileError& error) {
        say(error.what());
    } catch (const std::length_error& error) {
        say(error.what());
    } catch (const std::bad_alloc&) {
        say("out of memory");
    } catch (const ThreadStartError& error) {
        say(error.what());
    } catch (const std::system_error& error) {
        // EAGAIN from the standard library is a thread it could not start, where no caller
        // said so: told as such all the same.
        if (error.code() == std::errc::resource_unavailable_try_again) {
            say(ThreadStartError(EAGAIN).what());
        } else {
            say(std::string("internal error: ") + error.what());
        }
    } catch (const std::exception& error) {
        say(std::string("internal error: ") + error.what());
    }
    return kExitFailure;
}

void Program::say(std::string_view message) const {
    if (!printDiagnostic(name_, message)) endOnClosedPipe();
}

int Program::printHelp(std::string_view text) const {
    return writeOut(text) ? kExitSuccess : kExitFailure;
}

int Program::printVersion() const {
    return printHelp(versionLine(name_));
}

bool Program::printReport(std::string_view text) const {
    if (writeOut(text)) return true;
    // Saved first, because the action and `say` may change errno before strerror needs it.
    const int error = errno;
    endOnClosedPipe();
    say(std::string("cannot write the report: ") + std::strerror(error));
    return false;
}

}  // namespace clusterscore
