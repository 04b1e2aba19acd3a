/*
 * Guesses which format a mistyped word meant and words the message for it. `nearestFormat` folds
 * the case, tries the tool words of the whole list, and only then compares edit distances to the
 * format names. `unknownFormatMessage` lists the formats and adds that guess when there is one.
 */
#include "names/format_words.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "io/escape.hpp"

namespace clusterscore {

namespace {

// Whether `words`, a list with ' ' between, holds `word`.
bool listed(std::string_view words, std::string_view word) {
    while (!words.empty()) {
        // The last word has no space after it: `find` then gives npos, and both `min` calls hold
        // the cut within the text.
        const std::size_t space = std::min(words.find(' '), words.size());
        if (words.substr(0, space) == word) return true;
        words.remove_prefix(std::min(space + 1, words.size()));
    }
    return false;
}

std::string folded(std::string_view text) {
    std::string lower(text);
    // Folds ASCII letters by hand, so the result does not depend on the locale.
    for (char& c : lower)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return lower;
}

}  // namespace

bool looksLikeFormatWord(std::string_view word) {
    // `all_of` holds for an empty range, so the empty word is ruled out first.
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

std::size_t editDistance(std::string_view a, std::string_view b) {
    // Three rows of the table: two back for a swap of neighbours.
    std::vector<std::size_t> before(b.size() + 1);
    std::vector<std::size_t> previous(b.size() + 1);
    std::vector<std::size_t> current(b.size() + 1);
    // Row 0: reaching the first `j` letters of `b` from nothing takes `j` insertions.
    for (std::size_t j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t changed = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, changed});
            // A swap of neighbours costs one edit on top of the state before both letters: "ab" to
            // "ba" gives 1, where two changes would give 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        // After both swaps `before` is row i - 1, `previous` is row i, and `current` holds an old
        // row to overwrite. The answer is therefore in `previous`, also when `a` is empty and the
        // loop never runs.
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

const FormatEntry* nearestFormat(std::string_view word, bool clusterFiles) {
    const std::string lower = folded(word);
    const std::span<const FormatEntry> list = formatEntries(clusterFiles);
    for (const FormatEntry& entry : list) {
        if (listed(entry.toolWords, lower)) return &entry;
    }
    const FormatEntry* nearest = nullptr;
    std::size_t nearestDistance = 0;
    for (const FormatEntry& entry : list) {
        const std::size_t distance = editDistance(lower, entry.name);
        // Two edits would turn any two-letter word into "uc", so short names allow one: "us"
        // matches it, "ab" does not.
        const std::size_t allowed = entry.name.size() <= 3 ? 1 : 2;
        // The strict comparison keeps the earlier entry on a tie.
        if (distance <= allowed && (!nearest || distance < nearestDistance)) {
            nearest = &entry;
            nearestDistance = distance;
        }
    }
    return nearest;
}

std::string unknownFormatMessage(std::string_view word, bool clusterFiles) {
    const std::span<const FormatEntry> list = formatEntries(clusterFiles);
    std::string message = "unknown format " + quoteBytes(word) + " (expected ";
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Gives "cdhit, uc, mmseqs, truth or truth-rev" for the list without cluster files.
        message += i == 0 ? "" : i + 1 == list.size() ? " or " : ", ";
        message += list[i].name;
    }
    message += ")";
    if (const FormatEntry* nearest = nearestFormat(word, clusterFiles)) {
        message += ": did you mean " + std::string(nearest->name) + ":? (" +
                   std::string(nearest->what) + ")";
    }
    return message;
}

}  // namespace clusterscore
