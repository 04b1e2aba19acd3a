/*
 * Calls a program's body and turns the errors it throws into a message and a failing exit status,
 * while a status the body returns passes through unchanged. Messages leave through the caller's
 * `print`, but the usage hint goes straight to standard error, so `print` has to write before it
 * returns for the two to come out in order.
 */
#include "io/program_errors.hpp"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>
#include <system_error>

#include "io/command_line.hpp"
#include "io/file_error.hpp"
#include "util/thread_start.hpp"

namespace clusterscore {

int runReportingErrors(std::string_view program, const std::function<int()>& body,
                       const std::function<void(const std::string&)>& print) {
    try {
        return body();
    } catch (const UsageError& error) {
        print(error.message);
        const std::string hint =
            "Try '" + std::string(program) + " --help' for more information.\n";
        std::fwrite(hint.data(), 1, hint.size(), stderr);
        return 2;
    } catch (const FileError& error) {
        print(error.what());
    } catch (const std::length_error& error) {
        print(error.what());
    } catch (const std::bad_alloc&) {
        print("out of memory");
    } catch (const ThreadStartError& error) {
        print(error.what());
    } catch (const std::system_error& error) {
        // EAGAIN from the standard library is a thread it could not start (std::thread,
        // std::async), where no caller said so: told as such all the same.
        if (error.code() == std::errc::resource_unavailable_try_again) {
            print(ThreadStartError(EAGAIN).what());
        } else {
            print(std::string("internal error: ") + error.what());
        }
    } catch (const std::exception& error) {
        // This handler stays last: length_error, bad_alloc and system_error derive from
        // std::exception, and would end here if it came earlier.
        print(std::string("internal error: ") + error.what());
    }
    return 1;
}

}  // namespace clusterscore
