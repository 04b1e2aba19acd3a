// The names of one input's clusters, by cluster number, as the per-cluster table and the report
// page show them.
//
// A named input's clusters are named by their own key (the truth label, the representative's
// name, the CD-HIT or --uc cluster number; a --uc N record's cluster by its read's name), held
// in one text. A cluster file's clusters are named by their number, the 0-based line among the
// file's non-empty lines, and hold nothing. Memory: a named input's names and 8 bytes each.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace clusterscore::report {

class ClusterNames {
  public:
    // Names that are the clusters' numbers (the default).
    ClusterNames() = default;
    // Names held, given in cluster order by `add`.
    static ClusterNames held() {
        ClusterNames names;
        names.held_ = true;
        return names;
    }
    // A tab or a line feed in a name becomes a space, so that table rows stay rows.
    void add(std::string_view name) {
        const std::size_t start = text_.size();
        text_.append(name);
        for (std::size_t i = start; i < text_.size(); ++i) {
            if (text_[i] == '\t' || text_[i] == '\n') text_[i] = ' ';
        }
        ends_.push_back(text_.size());
    }
    void reserve(std::size_t clusters, std::size_t bytes) {
        ends_.reserve(clusters);
        text_.reserve(bytes);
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
