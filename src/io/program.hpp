// What every program of the project does around its own work: its messages, its standard
// descriptors, its exit status.
//
// A `Program` is a name ("clusterscore-convert") and, optionally, the advice that a thread the
// system refuses gives (util/thread_start.hpp; the report's advice names --threads), both of
// them literals that outlive it; it holds nothing else. A main declares one, then `run(body)`:
//   - sets the process up, before anything opens a file or starts a thread (`setUp`): each of
//     the standard descriptors that is closed is held with /dev/null, opened so that using it
//     fails as on a closed one (EBADF), so that no file the call opens takes its number (a
//     report printed to a closed standard output fails instead of landing in an output file,
//     a message to a closed standard error is lost instead of written into one); and the
//     program's advice on threads is told;
//   - runs `body` and returns its exit status; what it throws is said and turned into one
//     (`reportErrors`): a `UsageError` (io/command_line.hpp) is 2, its message followed by
//     "Try 'PROGRAM --help' for more information." on standard error; a `FileError`, a
//     `std::length_error` (a count past its limit), a `std::bad_alloc` ("out of memory"), a
//     `ThreadStartError` (and a std::system_error of EAGAIN, told as one) or any other exception
//     ("internal error: ...") is 1.
// A program that writes files runs through output/stoppable_program.hpp instead, which adds
// the signals around the same steps.
//
// `say(message)` writes "PROGRAM: MESSAGE" on standard error in one write, every byte that is
// not printable ASCII escaped (io/diagnostics.hpp). `printHelp(text)` writes `text` whole on
// standard output and gives the status of a call that printed it: 0, or 1, without a message,
// where it could not be written. `versionLine(program)` is the --version of every program,
// "PROGRAM VERSION (commit COMMIT)" and a line feed, VERSION CMake's PROJECT_VERSION and COMMIT
// the one the build was made from (io/build_commit.hpp), or "PROGRAM VERSION" alone where the
// build knew none: the scorer prints it through `printVersion`, the converter and the report
// from their argument parsers, and then through `printHelp`.
// `printReport(text)` writes a call's result on standard output, whole, and says
// "cannot write the report: REASON" where it could not (false).
//
// A message or report that meets a closed pipe gets EPIPE only where SIGPIPE is ignored or
// blocked; elsewhere the signal has already ended the process by its default action. A program
// that blocks SIGPIPE for a watcher (output/termination_signals.hpp) sets, with `onClosedPipe`,
// what then ends it as the signal would have.
//
// Exit statuses, the same for the three programs (man/*.1, EXIT STATUS, says each one's causes):
//   0        the call completed: its report printed, its outputs in place; or --help or
//            --version printed
//   1        an input or output error: a file could not be read or written, a line broke its
//            format, the reference or a run held no reads or shared none, out of memory, no
//            thread to be had
//   2        a usage error: the command line cannot be run as given
//   128 + N  ended by signal N: the default action of any signal for clusterscore; SIGINT,
//            SIGTERM, SIGHUP or SIGPIPE for the programs that write files, once they have removed
//            or put back what the call wrote
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace clusterscore {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

class Program {
  public:
    // `threadAdvice` must live as long as the program (a string literal); null keeps the default.
    constexpr explicit Program(std::string_view name, const char* threadAdvice = nullptr)
        : name_(name), threadAdvice_(threadAdvice) {}

    std::string_view name() const { return name_; }

    int run(const std::function<int()>& body) const;
    void setUp() const;
    int reportErrors(const std::function<int()>& body) const;

    void say(std::string_view message) const;
    int printHelp(std::string_view text) const;
    int printVersion() const;
    bool printReport(std::string_view text) const;

  private:
    std::string_view name_;
    const char* threadAdvice_;
};

// What ends the process where a message or the report meets a closed pipe (EPIPE); nothing by
// default. Set once, before any thread starts.
void onClosedPipe(void (*action)());

std::string versionLine(std::string_view program);

}  // namespace clusterscore
