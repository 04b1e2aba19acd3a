// The FORMAT word of an input, `FORMAT:FILE`, when it is no format: what it most likely meant.
//
// `looksLikeFormatWord` says whether the text before an input's ':' reads as a format's name
// (letters, digits, '-' and '_') rather than as part of a path. `nearestFormat` gives the format
// that `word` most likely meant: the one it names by the name of its tool or file type
// ("vsearch", "cd-hit", "mmseqs2", "clstr"..., the table's `toolWords`), or else the nearest by
// edit distance, case aside (a letter typed, dropped, changed, or two swapped, counting one each),
// if within two (one for a name of up to three letters); the first of the list on a tie.
// `clusterFiles` adds the report's own format, "clusters", to the list. `unknownFormatMessage` is
// the usage message for such a word: the formats there are, and the nearest, with what it reads
// (the table's `what`).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "names/format_table.hpp"

namespace clusterscore {

bool looksLikeFormatWord(std::string_view word);

// Letters typed, dropped, changed or swapped with their neighbour between `a` and `b`.
std::size_t editDistance(std::string_view a, std::string_view b);

// Null when no format is near enough.
const FormatEntry* nearestFormat(std::string_view word, bool clusterFiles);

std::string unknownFormatMessage(std::string_view word, bool clusterFiles);

}  // namespace clusterscore
