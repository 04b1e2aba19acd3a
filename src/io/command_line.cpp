/*
 * Walks argv with one cursor that both `next` and `value` advance, so a value given as a separate
 * argument is not handed out again as an argument.
 */
#include "io/command_line.hpp"

namespace clusterscore {

bool CommandLine::next() {
    // Incrementing first skips argv[0], the program name.
    while (++at_ < argc_) {
        argument_ = argv_[at_];
        // Only the first "--" is dropped; a later one is an operand.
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
    // The '=' must follow the whole name: "--output=x" does not match "--out".
    return (!shortName.empty() && argument_ == shortName) || argument_ == longName ||
           (argument_.starts_with(longName) && argument_.size() > longName.size() &&
            argument_[longName.size()] == '=');
}

std::string CommandLine::value(std::string_view longName) {
    const std::size_t equals = argument_.find('=');
    if (argument_.starts_with("--") && equals != std::string_view::npos) {
        return std::string(argument_.substr(equals + 1));
    }
    if (at_ + 1 >= argc_) throw UsageError{std::string(longName) + " needs a value"};
    // Taken as it stands, even when it starts with '-'.
    return argv_[++at_];
}

std::string CommandLine::nonEmptyValue(std::string_view longName, std::string_view what) {
    std::string given = value(longName);
    if (given.empty()) throw UsageError{std::string(longName) + " needs " + std::string(what)};
    return given;
}

}  // namespace clusterscore
