// One input of a report call: a file in a format (inputs/input.hpp), or labels that the caller
// holds in memory (inputs/label_reads.hpp), and what the engine asks of either.
//
// `formatOf` is none for a cluster file and for labels, which are compared by identifier;
// `placeOf` is where an error about the input is said to be: a file's path, the labels' name.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "inputs/input.hpp"
#include "inputs/label_reads.hpp"
#include "names/cluster_formats.hpp"

namespace clusterscore::report {

using ReportInput = std::variant<Input, LabelInput>;

inline std::optional<InputFormat> formatOf(const ReportInput& input) {
    const Input* file = std::get_if<Input>(&input);
    return file != nullptr ? file->format : std::nullopt;
}

inline const std::string& nameOf(const ReportInput& input) {
    return std::visit([](const auto& either) -> const std::string& { return either.name; }, input);
}

inline const std::string& placeOf(const ReportInput& input) {
    const Input* file = std::get_if<Input>(&input);
    return file != nullptr ? file->path : std::get<LabelInput>(input).name;
}

// The error of a reference that holds no reads.
inline constexpr const char* kEmptyReference =
    "holds no reads, so no run can share a read with it (the reference is the first input)";

}  // namespace clusterscore::report
