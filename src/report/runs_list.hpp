// The runs of --runs-from FILE: a list of runs, for calls with more than a command line holds.
//
// `readRunsList(path)` reads the list at `path` ("-": standard input; gzip-compressed or not,
// as every input, io/open_input.hpp) and gives its runs in order, each the text of one line
// with the spaces and tabs around it removed, and the line's number (from 1), for the messages
// about it. A line is one run as the command line writes it, `[NAME=][FORMAT:]FILE`, whose
// FILE is read from the current directory as the command line's are, not from the list's.
// Blank lines, and lines whose first byte after the blanks is '#', are skipped. A list that
// cannot be read throws `InputError` ("PATH: reason"), a line longer than a MiB
// ("PATH:LINE: ..."). The lines are held in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace clusterscore::report {

struct ListedRun {
    std::string argument;  // [NAME=][FORMAT:]FILE
    std::uint64_t line = 0;
};

std::vector<ListedRun> readRunsList(const std::string& path);

}  // namespace clusterscore::report
