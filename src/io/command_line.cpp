/*
 * Steps through argv and splits options from their values. The caller moves on with next(), tests
 * the current argument, and calls value() once for an option that matched, since value() may
 * itself consume the following argument. Values are remembered by long name, which is how a
 * conflicting repeat is noticed.
 */
#include "io/command_line.hpp"

#include <algorithm>

#include "io/escape.hpp"

namespace clusterscore {

namespace {

bool isShortForm(std::string_view argument) {
    return argument.size() >= 2 && argument[0] == '-' && argument[1] != '-';
}

}  // namespace

bool CommandLine::next() {
    // at_ starts at 0 and is raised first, so argv[0], the program's name, is never handed out.
    while (++at_ < argc_) {
        argument_ = argv_[at_];
        // Just the first "--" is dropped; a later one is returned as an operand.
        if (!optionsEnded_ && argument_ == "--") {
            optionsEnded_ = true;
            continue;
        }
        return true;
    }
    return false;
}

bool CommandLine::isOperand() const {
    return optionsEnded_ || argument_.empty() || argument_[0] != '-' || argument_ == "-";
}

bool CommandLine::isOption(std::string_view shortName, std::string_view longName) const {
    if (isOperand()) return false;
    // An empty short name must be ruled out first, as every string starts with it. The '=' check
    // keeps "--reads" from matching "--readsets".
    return (!shortName.empty() && argument_.starts_with(shortName)) || argument_ == longName ||
           (argument_.starts_with(longName) && argument_.size() > longName.size() &&
            argument_[longName.size()] == '=');
}

bool CommandLine::isFlag(std::string_view longName) const {
    return !isOperand() && argument_ == longName;
}

std::string CommandLine::value(std::string_view longName) {
    std::string given;
    // Splits at the first '=', so "--out=a=b" gives "a=b" and "--out=" gives an empty value.
    const std::size_t equals = argument_.find('=');
    if (argument_.starts_with("--") && equals != std::string_view::npos) {
        given = argument_.substr(equals + 1);
    } else if (isShortForm(argument_) && argument_.size() > 2) {
        given = argument_.substr(2);
    } else if (at_ + 1 >= argc_) {
        throw UsageError{std::string(longName) + " needs a value"};
    } else {
        // Takes the next argument even if it starts with '-', and moves at_ past it so that next()
        // does not return it.
        given = argv_[++at_];
    }
    // The short and long forms share one entry. Values are compared as text, so 4 and then 04 is
    // refused.
    const auto earlier = std::find_if(given_.begin(), given_.end(),
                                      [&](const auto& entry) { return entry.first == longName; });
    if (earlier == given_.end()) {
        given_.emplace_back(longName, given);
    } else if (earlier->second != given) {
        throw UsageError{std::string(longName) + " was given twice, as " +
                         quoteBytes(earlier->second) + " and as " + quoteBytes(given) +
                         ": give it once"};
    }
    return given;
}

std::string CommandLine::nonEmptyValue(std::string_view longName, std::string_view what) {
    std::string given = value(longName);
    if (given.empty()) throw UsageError{std::string(longName) + " needs " + std::string(what)};
    return given;
}

}  // namespace clusterscore
