// Walking a command line's arguments, the way every program of the project reads them.
//
// `CommandLine` hands out the arguments one at a time. `isOption(short, long)` says whether the
// current one is that option, written "-s VALUE", "-sVALUE", "--long VALUE" or "--long=VALUE",
// and `value` then gives its value (the next argument, or what follows "-s" or '='); short
// names are given to options that take a value only, so that "-sVALUE" cannot be a flag.
// `isFlag(long)` says whether the current one is that flag, written as it is. An option given
// twice must be given the same value both times: `value` refuses a second, different one. An
// argument that is "-", does not start with '-', or comes after "--" is an operand
// (`isOperand`). What cannot be read throws `UsageError`, whose message the program prints
// before its usage hint.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace clusterscore {

struct UsageError {
    std::string message;
};

class CommandLine {
  public:
    CommandLine(int argc, char** argv) : argc_(argc), argv_(argv) {}

    // Moves to the next argument; false when there is none. "--" is taken and skipped here.
    bool next();
    std::string_view argument() const { return argument_; }
    bool isOperand() const;
    bool isOption(std::string_view shortName, std::string_view longName) const;
    bool isFlag(std::string_view longName) const;
    // The value of the current option, named `longName` in the error when it has none or has
    // had another.
    std::string value(std::string_view longName);
    // The same, refused when empty, with `what` saying what it must be ("a directory").
    std::string nonEmptyValue(std::string_view longName, std::string_view what);

  private:
    int argc_;
    char** argv_;
    int at_ = 0;
    bool optionsEnded_ = false;
    std::string_view argument_;
    std::vector<std::pair<std::string, std::string>> given_;  // (long name, value) so far
};

}  // namespace clusterscore
