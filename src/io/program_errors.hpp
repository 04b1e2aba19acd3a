// How a program of the project ends on an error that reaches its main.
//
// `runReportingErrors(program, body, print)` runs `body` and returns its exit status. What it
// throws is said through `print` (which owns the program's name and escapes the text) and
// turned into the status: a `UsageError` is 2, its message followed by a hint at --help on
// standard error; a `FileError`, a `std::length_error` (a count past its limit), a
// `std::bad_alloc` ("out of memory"), a `ThreadStartError` (util/thread_start.hpp, and a
// std::system_error of EAGAIN, told as one) or any other exception ("internal error: ...") is 1.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace clusterscore {

int runReportingErrors(std::string_view program, const std::function<int()>& body,
                       const std::function<void(const std::string&)>& print);

}  // namespace clusterscore
