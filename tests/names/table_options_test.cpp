/*
 * Checks how the table options on a command line become TableRules. rulesOf runs arguments through
 * CommandLine and readTableOption and flattens the outcome, rules or usage message, into one
 * string, so that good and bad input share one table of cases. checkTableOptions is a later step:
 * it compares the finished rules with the formats of the inputs, which cannot be judged while
 * options are still being read.
 */
#include "names/table_options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace clusterscore {
namespace {

// The table rules that `arguments` give, as "READ|LABEL|header", or the usage message.
std::string rulesOf(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "program");
    // The pointers refer to the strings in arguments, so the program name has to be inserted
    // before they are collected: a later insertion could move the strings and leave the pointers
    // dangling.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    CommandLine line(static_cast<int>(argv.size()), argv.data());
    TableRules rules;
    try {
        // Reading stops at the first option that readTableOption does not take, which is how
        // "--header=yes" and "--drop-size=yes" end as "not a table option".
        while (line.next()) {
            if (!readTableOption(line, rules)) return "not a table option";
        }
    } catch (const UsageError& error) {
        return error.message;
    }
    const char* header = rules.header == HeaderRule::skip   ? "skip"
                         : rules.header == HeaderRule::keep ? "keep"
                                                            : "detect";
    // Size is written before mate whatever order the options came in, and an option that was not
    // given leaves its part empty or out: "--header" alone gives "||skip".
    return rules.readColumn + "|" + rules.labelColumn + "|" + header +
           (rules.drop.size ? "|size" : "") + (rules.drop.mate ? "|mate" : "");
}

TEST(TableOptions, ColumnsAreTwoDifferentColumnsInTheOrderReadLabel) {
    const std::string usage =
        "--columns takes READ,LABEL: two different column numbers from 1, or two column names "
        "(e.g. --columns 1,3 or --columns read,family), not ";
    struct Case {
        std::vector<std::string> arguments;
        std::string read;
    };
    // Columns are compared after leading zeros are dropped, so "01,1" is one column given twice,
    // while "Read,read" passes because names differ by case. 999999 is the highest number accepted
    // and 1000000 is already refused. Repeating an option with the same value is harmless, but
    // "1,2" followed by "2,1" is an error, as are the two header options together in either order.
    const Case cases[] = {
        {{"--columns", "1,3"}, "1|3|detect"},
        {{"-c3,1"}, "3|1|detect"},
        {{"--columns=read,family"}, "read|family|detect"},
        {{"-c", "2,family"}, "2|family|detect"},
        // Numbers as the reader takes them: leading zeros dropped.
        {{"-c", "0001,02"}, "1|2|detect"},
        {{"-c", "999999,1"}, "999999|1|detect"},
        {{"-c", "Read,read"}, "Read|read|detect"},
        {{"-c", "1"}, usage + "\"1\""},
        {{"-c", "1,"}, usage + "\"1,\""},
        {{"-c", ",2"}, usage + "\",2\""},
        {{"-c", "1,2,3"}, usage + "\"1,2,3\""},
        {{"-c", "0,2"}, usage + "\"0,2\": columns are numbered from 1"},
        {{"-c", "2,00"}, usage + "\"2,00\": columns are numbered from 1"},
        {{"-c", "1,1"}, usage + "\"1,1\": READ and LABEL are one column"},
        {{"-c", "01,1"}, usage + "\"01,1\": READ and LABEL are one column"},
        {{"-c", "read,read"}, usage + "\"read,read\": READ and LABEL are one column"},
        {{"-c", "1,99999999999999999999"},
         usage + "\"1,99999999999999999999\": no line holds that many columns"},
        {{"-c", "1000000,1"}, usage + "\"1000000,1\": no line holds that many columns"},
        {{"-c", "1,2", "-c", "1,2"}, "1|2|detect"},
        {{"-c", "1,2", "-c", "2,1"},
         "--columns was given twice, as \"1,2\" and as \"2,1\": give it once"},
        {{"--header", "--header"}, "||skip"},
        {{"--no-header"}, "||keep"},
        {{"--header", "--no-header"},
         "--header and --no-header say opposite things: give one of them"},
        {{"--no-header", "--header"},
         "--header and --no-header say opposite things: give one of them"},
        {{"--header=yes"}, "not a table option"},
        {{"--drop-size"}, "||detect|size"},
        {{"--drop-mate", "--header"}, "||skip|mate"},
        {{"--drop-mate", "--drop-size", "--drop-mate"}, "||detect|size|mate"},
        {{"--drop-size=yes"}, "not a table option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        EXPECT_EQ(rulesOf(c.arguments), c.read);
    }
}

}  // namespace
}  // namespace clusterscore

namespace clusterscore {
namespace {

// The suffixes are dropped from read names: a call of cluster files alone names none.
TEST(TableOptions, DroppingSuffixesWantsAnInputThatNamesItsReads) {
    TableRules rules;
    rules.drop.mate = true;
    const InputFormat truth[] = {InputFormat::truth};
    EXPECT_NO_THROW(checkTableOptions(rules, truth));
    try {
        // An empty list of formats stands for a call with cluster files alone, since those have no
        // InputFormat. The same rules pass above, where one truth table supplies names to shorten.
        checkTableOptions(rules, {});
        ADD_FAILURE() << "no error";
    } catch (const UsageError& error) {
        EXPECT_EQ(error.message,
                  "--drop-mate drops a suffix from read names, and every input is a cluster file, "
                  "whose reads are numbers");
    }
}

}  // namespace
}  // namespace clusterscore
