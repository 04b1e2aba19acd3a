// Runs a program as a user would from the shell: to its end, collecting what it printed
// (`runProgram`), or in the background, for a test to signal or race it (`StartedProgram`).
//
// `runProgram` is the one way the tests start a program and wait for it. Its `RunOptions` give
// what a hostile caller does to a program: standard input fed by a writer of its own (so that
// an input of any size is made while the program reads it, never stored), variables added to
// the environment, standard output sent to a file, into a pipe nobody reads, into a pipe read
// for one line only, or closed, SIGPIPE ignored, and a time bound. The result holds the exit
// status as a shell gives it, both streams whole, the peak memory and whether the bound killed
// it. Everything the child needs is built before the fork, so that the child only moves
// descriptors and calls execve: a test with threads of its own may run programs too.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace clusterscore::test_support {

// In the child: runs `argv` (argv[0] is the program's path) or ends with status 127.
[[noreturn]] inline void execProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

// The status a shell gives for `waitStatus`: the exit status, or 128 + the signal that ended it.
inline int shellStatus(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

// Writes all of `size` bytes to `fd`; false once a write fails (the reader is gone, say).
inline bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

inline bool writeAll(int fd, const std::string& text) {
    return writeAll(fd, text.data(), text.size());
}

struct ProgramRun {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
    long maxRssKiB = 0;     // the program's peak resident memory, from wait4's rusage
    bool timedOut = false;  // killed after `timeoutSeconds`
};

// Where the program's standard output goes, when no `stdoutPath` is given.
enum class StandardOutput {
    collected,          // a pipe read to its end, into ProgramRun::out
    closedPipe,         // a pipe whose reading end is closed before the program starts
    firstLineThenGone,  // a pipe read up to its first line feed, then closed
    closed,             // no descriptor 1 at all
};

struct RunOptions {
    // Standard input: `input`, or what `writeInput` writes to the descriptor it is given, from a
    // process of its own with SIGPIPE ignored (it may stop at a failed write). With neither,
    // an empty pipe.
    std::string input;
    std::function<void(int fd)> writeInput;
    std::vector<std::string> environment;  // "NAME=value", winning over the inherited ones
    std::string stdoutPath;                // standard output goes to this file (made if missing)
    StandardOutput output = StandardOutput::collected;
    bool ignoreSigpipe = false;  // the program starts with SIGPIPE ignored
    // A program still running after this many seconds is killed (SIGKILL) and `timedOut` set: a
    // guard, so that a test of a program that would run forever fails instead of hanging.
    int timeoutSeconds = 0;
};

inline ProgramRun runProgram(const std::vector<std::string>& argv, const RunOptions& options) {
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // The added variables come first, so that they win over inherited ones.
    std::vector<char*> variables;
    for (const std::string& variable : options.environment)
        variables.push_back(const_cast<char*>(variable.c_str()));
    for (char** variable = environ; *variable != nullptr; ++variable)
        variables.push_back(*variable);
    variables.push_back(nullptr);

    int in[2], out[2], err[2];
    if (::pipe(in) != 0) return {};
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
    if (options.output == StandardOutput::closedPipe) {
        ::close(out[0]);  // nobody will ever read what the program writes
        out[0] = -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        if (options.output == StandardOutput::closed) ::close(1);
        if (!options.stdoutPath.empty()) {
            const int fd = ::open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, 1) < 0) ::_exit(126);
            ::close(fd);
        }
        ::dup2(err[1], 2);
        for (const int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            if (fd >= 0) ::close(fd);
        }
        ::signal(SIGPIPE, options.ignoreSigpipe ? SIG_IGN : SIG_DFL);
        ::execve(args[0], args.data(), variables.data());
        ::_exit(127);
    }
    pid_t writer = -1;
    if (!options.input.empty() || options.writeInput) {
        writer = ::fork();
        if (writer == 0) {
            for (const int fd : {in[0], out[0], out[1], err[0], err[1]}) {
                if (fd >= 0) ::close(fd);
            }
            ::signal(SIGPIPE, SIG_IGN);  // the program may stop reading at a bad token
            if (options.writeInput) {
                options.writeInput(in[1]);
            } else {
                writeAll(in[1], options.input);
            }
            ::_exit(0);
        }
    }
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[1]);
    ::close(err[1]);

    ProgramRun run;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = out[0] >= 0 ? 2 : 1;
    const int timeout = options.timeoutSeconds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    const auto waitMs = [&]() -> int {
        if (timeout <= 0) return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    };
    while (open > 0) {
        const int ready = ::poll(fds, 2, waitMs());
        if (ready == 0 && timeout > 0) {
            ::kill(child, SIGKILL);
            run.timedOut = true;
            break;
        }
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[65536];
            // One byte at a time on the first line leaves everything after it unread.
            const bool firstLine = options.output == StandardOutput::firstLineThenGone && i == 0;
            const ssize_t got = ::read(fds[i].fd, buffer, firstLine ? 1 : sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got > 0) sinks[i]->append(buffer, static_cast<std::size_t>(got));
            const bool lineDone = firstLine && !run.out.empty() && run.out.back() == '\n';
            if (got <= 0 || lineDone) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) ::close(fd.fd);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (writer > 0) ::waitpid(writer, nullptr, 0);
    run.status = shellStatus(status);
    run.maxRssKiB = usage.ru_maxrss;
    return run;
}

// Runs `argv` with `input` on standard input, its standard output collected or, when
// `stdoutPath` is given, sent to that file, killed after `timeoutSeconds` when that is not 0.
inline ProgramRun runProgram(const std::vector<std::string>& argv, const std::string& input = "",
                             const std::string& stdoutPath = "", int timeoutSeconds = 0) {
    RunOptions options;
    options.input = input;
    options.stdoutPath = stdoutPath;
    options.timeoutSeconds = timeoutSeconds;
    return runProgram(argv, options);
}

// A program started in the background with nothing on standard input, its standard output
// and error both sent to the file `log`. It is killed, if still running, when destroyed.
class StartedProgram {
  public:
    StartedProgram(const std::vector<std::string>& argv, std::string log) : log_(std::move(log)) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_RDONLY);
            const int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(null, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            execProgram(argv);
        }
    }
    ~StartedProgram() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    void signal(int number) const { ::kill(pid_, number); }
    // Waits for the program to end; its status as `shellStatus` gives it.
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        return shellStatus(status);
    }
    const std::string& log() const { return log_; }

  private:
    std::string log_;
    pid_t pid_ = -1;
    bool reaped_ = false;
};

}  // namespace clusterscore::test_support
