#include "io/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace clusterscore {
namespace {

// Walks `arguments` as a program of two valued options and a flag would, writing what it read
// as "threads=2 format=json flag operand=x", or the usage message it refused them with.
std::string walked(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "program");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    CommandLine line(static_cast<int>(argv.size()), argv.data());
    std::string read;
    try {
        while (line.next()) {
            std::string item;
            if (line.isOperand()) {
                item = "operand=" + std::string(line.argument());
            } else if (line.isOption("-t", "--threads")) {
                item = "threads=" + line.value("--threads");
            } else if (line.isOption("-f", "--format")) {
                item = "format=" + line.nonEmptyValue("--format", "a format");
            } else if (line.isFlag("--flag")) {
                item = "flag";
            } else {
                item = "unknown=" + std::string(line.argument());
            }
            read += (read.empty() ? "" : " ") + item;
        }
    } catch (const UsageError& error) {
        return "error: " + error.message;
    }
    return read;
}

TEST(CommandLineOptions, ReadValuesAttachedOrApartAndRefuseTwoDifferentOnes) {
    struct Case {
        std::vector<std::string> arguments;
        std::string read;
    };
    const Case cases[] = {
        {{"-t", "2", "-f", "json"}, "threads=2 format=json"},
        {{"-t2", "-fjson"}, "threads=2 format=json"},
        {{"--threads", "2", "--format=json"}, "threads=2 format=json"},
        {{"-t2", "x", "--threads=2", "-t", "2"}, "threads=2 operand=x threads=2 threads=2"},
        // The value may look like an option or be "-"; "--" ends the options.
        {{"-t", "-f", "-f", "-"}, "threads=-f format=-"},
        {{"--", "-t2", "-"}, "operand=-t2 operand=-"},
        {{"-", "--flag", "--flag"}, "operand=- flag flag"},
        // A flag takes no value, and is not a short option's prefix.
        {{"--flag=1", "--flagx"}, "unknown=--flag=1 unknown=--flagx"},
        {{"-x2"}, "unknown=-x2"},
        {{"-t2", "-t3"}, "error: --threads was given twice, as \"2\" and as \"3\": give it once"},
        {{"--format=json", "-f", "tsv"},
         "error: --format was given twice, as \"json\" and as \"tsv\": give it once"},
        {{"-f", "json", "-t"}, "error: --threads needs a value"},
        {{"--format="}, "error: --format needs a format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        EXPECT_EQ(walked(c.arguments), c.read);
    }
}

}  // namespace
}  // namespace clusterscore
