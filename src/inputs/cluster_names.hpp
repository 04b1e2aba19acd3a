// The names of one input's clusters, by cluster number, as the per-cluster table and the report
// page show them.
//
// A named input's clusters are named by their own key (the truth label, the representative's
// name, the CD-HIT or --uc cluster number; a --uc N record's cluster by its read's name), held
// in one text. A cluster file's clusters are named by their number, the 0-based line among the
// file's non-empty lines, and hold nothing. Memory: a named input's names and 8 bytes each.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace clusterscore::report {

// A name as one cell of a table row, in place: a tab or a line feed becomes a space, so that
// rows stay rows.
inline void makeTableCell(char* begin, char* end) {
    std::replace_if(
        begin, end, [](char c) { return c == '\t' || c == '\n'; }, ' ');
}
inline std::string tableCell(std::string_view name) {
    std::string cell(name);
    makeTableCell(cell.data(), cell.data() + cell.size());
    return cell;
}

class ClusterNames {
  public:
    // Names that are the clusters' numbers (the default).
    ClusterNames() = default;
    // The names given, in cluster order, held as table cells (`makeTableCell`).
    static ClusterNames held(const std::vector<std::string_view>& names) {
        ClusterNames held;
        held.held_ = true;
        std::size_t bytes = 0;
        for (const std::string_view name : names)
            bytes += name.size();
        held.ends_.reserve(names.size());
        held.text_.reserve(bytes);
        for (const std::string_view name : names) {
            const std::size_t start = held.text_.size();
            held.text_.append(name);
            makeTableCell(held.text_.data() + start, held.text_.data() + held.text_.size());
            held.ends_.push_back(held.text_.size());
        }
        return held;
    }

    // Appends cluster c's name to `out`.
    void append(std::uint32_t c, std::string& out) const {
        if (!held_) {
            char digits[10];
            out.append(digits, std::to_chars(digits, digits + sizeof digits, c).ptr);
            return;
        }
        const std::uint64_t start = c == 0 ? 0 : ends_[c - 1];
        out.append(text_, start, ends_[c] - start);
    }
    std::string of(std::uint32_t c) const {
        std::string name;
        append(c, name);
        return name;
    }

  private:
    bool held_ = false;
    std::string text_;
    std::vector<std::uint64_t> ends_;
};

}  // namespace clusterscore::report
