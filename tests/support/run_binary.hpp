// Runs a program as a user would from the shell: to its end, collecting what it printed
// (`runProgram`), or in the background, for a test to signal or race it (`StartedProgram`).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <utility>
#include <vector>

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

struct ProgramRun {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
    long maxRssKiB = 0;     // the program's peak resident memory, from wait4's rusage
    bool timedOut = false;  // killed after `timeoutSeconds`
};

// Runs `argv` with `input` on standard input. Standard output goes to a pipe, or to the file
// `stdoutPath` when one is given. With `timeoutSeconds`, a program still running then is killed
// (SIGKILL) and `timedOut` set: a guard, so that a test of a program that would run forever
// fails instead of hanging.
inline ProgramRun runProgram(const std::vector<std::string>& argv, const std::string& input = "",
                             const std::string& stdoutPath = "", int timeoutSeconds = 0) {
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in[0], 0);
        if (stdoutPath.empty()) {
            ::dup2(out[1], 1);
        } else {
            const int fd = ::open(stdoutPath.c_str(), O_WRONLY);
            ::dup2(fd, 1);
        }
        ::dup2(err[1], 2);
        for (const int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            ::close(fd);
        execProgram(argv);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (!input.empty()) {
        [[maybe_unused]] const auto written = ::write(in[1], input.data(), input.size());
    }
    ::close(in[1]);
    ProgramRun run;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    const auto waitMs = [&]() -> int {
        if (timeoutSeconds <= 0) return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    };
    while (open > 0) {
        const int ready = ::poll(fds, 2, waitMs());
        if (ready == 0 && timeoutSeconds > 0) {
            ::kill(child, SIGKILL);
            run.timedOut = true;
            for (pollfd& fd : fds) {
                if (fd.fd >= 0) ::close(fd.fd);
            }
            break;
        }
        if (ready < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    run.status = shellStatus(status);
    run.maxRssKiB = usage.ru_maxrss;
    return run;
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
