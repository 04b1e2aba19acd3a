// Tab-separated text as the tests read it back: a line's fields, and a text's lines of them.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace clusterscore::test_support {

// The fields of one line, a trailing tab ending in an empty field.
inline std::vector<std::string> tabFields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');)
        fields.push_back(field);
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    return fields;
}

inline std::vector<std::vector<std::string>> tabLines(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(tabFields(line));
    return lines;
}

}  // namespace clusterscore::test_support
