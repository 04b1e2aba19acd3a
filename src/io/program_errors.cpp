/*
 * Runs the body inside one try block and maps what escapes it to an exit status: a usage error
 * returns from its own handler, while the others print one message and fall through to the shared
 * return at the end.
 */
#include "io/program_errors.hpp"

#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>

#include "io/command_line.hpp"
#include "io/file_error.hpp"

namespace clusterscore {

int runReportingErrors(std::string_view program, const std::function<int()>& body,
                       const std::function<void(const std::string&)>& print) {
    // Handlers are tried in order, so std::exception stays last: std::length_error and
    // std::bad_alloc derive from it and would otherwise be reported as internal errors.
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
    } catch (const std::exception& error) {
        print(std::string("internal error: ") + error.what());
    }
    return 1;
}

}  // namespace clusterscore
