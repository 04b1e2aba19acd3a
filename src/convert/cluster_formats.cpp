/*
 * Turns the text of one clustering result into a stream of memberships. parseClusterInput builds a
 * Parser and hands it to the routine for the format, which pulls lines with next(), takes them
 * apart and passes cluster and read to the sink through emit(). The routines share the Parser's
 * current line and the notes returned at the end. Memberships reach the sink as lines are read, so
 * some may have been delivered before a later line throws.
 */
#include "convert/cluster_formats.hpp"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "io/escape.hpp"
#include "io/file_error.hpp"
#include "io/line_reader.hpp"

namespace clusterscore {

namespace {

struct Named {
    std::string_view name;
    InputFormat format;
};
constexpr Named kFormats[] = {
    {"cdhit", InputFormat::cdhit},
    {"uc", InputFormat::uc},
    {"mmseqs", InputFormat::mmseqs},
    {"truth", InputFormat::truth},
    {"truth-rev", InputFormat::truthReversed},
};

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view firstWord(std::string_view text) {
    return text.substr(0, text.find_first_of(" \t"));
}

// Keeps references to the path and the sink, so both must outlive it.
class Parser {
  public:
    Parser(const ByteReader& read, const std::string& path, const MembershipSink& sink)
        : lines_(read), path_(path), sink_(sink) {}

    // Skips empty lines, so after true the line has at least one character and line[0] is valid.
    // An overlong line throws instead of being parsed in part.
    bool next() {
        while (lines_.next()) {
            if (lines_.cut()) {
                fail("line longer than " + std::to_string(LineReader::kDefaultMaxLength) +
                     " bytes");
            }
            if (!lines_.line().empty()) return true;
        }
        return false;
    }
    std::string_view line() const { return lines_.line(); }

    [[noreturn]] void fail(const std::string& what) const {
        throw InputError(path_, lines_.number(), what);
    }

    // An empty cluster key marks a read that forms a cluster of its own, so a format that requires
    // a key must reject an empty one before calling this.
    void emit(std::string_view cluster, std::string_view read) {
        if (read.empty()) fail("empty read name in " + quoteBytes(line()));
        sink_(Membership{cluster, read, lines_.number(), cluster.empty()});
    }

    // Exactly `count` tab-separated fields.
    std::vector<std::string_view> fields(std::size_t count) const {
        std::vector<std::string_view> pieces;
        std::string_view rest = line();
        // Empty fields count: two tabs in a row give an empty piece between them, and a trailing
        // tab gives an empty last one.
        for (;;) {
            const std::size_t tab = rest.find('\t');
            pieces.push_back(rest.substr(0, tab));
            if (tab == std::string_view::npos) break;
            rest.remove_prefix(tab + 1);
        }
        if (pieces.size() != count) {
            fail("expected " + std::to_string(count) + " tab-separated columns, found " +
                 std::to_string(pieces.size()) + " in " + quoteBytes(line()));
        }
        return pieces;
    }

    InputNotes notes;

  private:
    LineReader lines_;
    const std::string& path_;
    const MembershipSink& sink_;
};

void parseCdhit(Parser& parser) {
    constexpr std::string_view kHeader = ">Cluster ";
    std::string cluster;  // the key of the open cluster; empty before the first header
    std::unordered_set<std::string> seen;
    while (parser.next()) {
        const std::string_view line = parser.line();
        if (line[0] == '>') {
            // A line that starts with '>' but lacks the full prefix yields an empty number, which
            // allDigits rejects, so one check covers both errors.
            const std::string_view number =
                line.starts_with(kHeader) ? line.substr(kHeader.size()) : std::string_view();
            if (!allDigits(number)) {
                parser.fail("expected a \">Cluster NUMBER\" header, found " + quoteBytes(line));
            }
            cluster = number;
            if (!seen.insert(cluster).second) parser.fail("cluster " + cluster + " listed twice");
            continue;
        }
        if (cluster.empty()) parser.fail("member line before any \">Cluster\" header");
        // I<TAB>LENGTH(nt|aa), >NAME... (*|at IDENTITY)
        const std::size_t tab = line.find('\t');
        const std::size_t marker = line.find(", >");
        // For member 0 of length 150nt, the tab is at 1 and the marker at 7: the length is the 7 -
        // 1 - 3 = 3 characters from 2, the unit the two from 5. Testing marker > tab + 2 first
        // keeps that subtraction from wrapping below zero.
        const bool shaped =
            tab != std::string_view::npos && allDigits(line.substr(0, tab)) &&
            marker != std::string_view::npos && marker > tab + 2 &&
            allDigits(line.substr(tab + 1, marker - tab - 3)) &&
            (line.substr(marker - 2, 2) == "nt" || line.substr(marker - 2, 2) == "aa");
        if (!shaped) {
            parser.fail("expected a CD-HIT member line \"N<TAB>LENGTHnt, >NAME... *\", found " +
                        quoteBytes(line));
        }
        const std::string_view rest = line.substr(marker + 3);
        std::size_t nameEnd = std::string_view::npos;
        if (rest.ends_with("... *")) {
            nameEnd = rest.size() - 5;
        } else {
            // The last match is taken, so a name that itself contains "... at " stays whole.
            nameEnd = rest.rfind("... at ");
        }
        if (nameEnd == std::string_view::npos) {
            parser.fail("expected \"... *\" or \"... at IDENTITY\" after the name in " +
                        quoteBytes(line));
        }
        const std::string_view written = rest.substr(0, nameEnd);
        const std::string_view name = firstWord(written);
        ++parser.notes.names;
        parser.notes.longestName = std::max(parser.notes.longestName, written.size());
        // A blank in the written text means that the first word ended before the cut and is
        // complete, so only a word filling the whole length counts as possibly cut.
        if (written.size() == kCdhitNameCut && name.size() == written.size()) {
            ++parser.notes.namesAtCdhitCut;
        }
        parser.emit(cluster, name);
    }
}

void parseUc(Parser& parser) {
    while (parser.next()) {
        const std::vector<std::string_view> column = parser.fields(10);
        const std::string_view type = column[0];
        if (type == "C") continue;
        // An N record is passed on without a key, so its read becomes a cluster of its own and
        // column 2 is not checked.
        if (type == "N") {
            parser.emit({}, firstWord(column[8]));
        } else if (type == "S" || type == "H") {
            if (!allDigits(column[1])) {
                parser.fail("expected a cluster number in column 2, found " +
                            quoteBytes(column[1]));
            }
            parser.emit(column[1], firstWord(column[8]));
        } else {
            parser.fail("unknown record type " + quoteBytes(type) + " (expected S, H, C or N)");
        }
        ++parser.notes.names;
    }
}

void parsePairs(Parser& parser, std::size_t clusterColumn, std::size_t readColumn) {
    while (parser.next()) {
        const std::vector<std::string_view> column = parser.fields(2);
        // Without this check emit would take the read for a cluster of its own.
        if (column[clusterColumn].empty())
            parser.fail("empty cluster in " + quoteBytes(parser.line()));
        parser.emit(column[clusterColumn], column[readColumn]);
        ++parser.notes.names;
    }
}

}  // namespace

std::optional<InputFormat> formatNamed(std::string_view name) {
    for (const Named& entry : kFormats) {
        if (entry.name == name) return entry.format;
    }
    return std::nullopt;
}

std::string_view formatName(InputFormat format) {
    for (const Named& entry : kFormats) {
        if (entry.format == format) return entry.name;
    }
    return "?";
}

// longestName includes any words after the first, so a single long description is enough to show
// that the file's names were not cut.
bool cdhitNamesLookTruncated(const InputNotes& notes) {
    // CD-HIT's cut leaves many names exactly at the cut length and none longer.
    return notes.namesAtCdhitCut > 0 && notes.longestName <= kCdhitNameCut;
}

InputNotes parseClusterInput(InputFormat format, const ByteReader& read, const std::string& path,
                             const MembershipSink& sink) {
    Parser parser(read, path, sink);
    switch (format) {
        case InputFormat::cdhit:
            parseCdhit(parser);
            break;
        case InputFormat::uc:
            parseUc(parser);
            break;
        case InputFormat::mmseqs:
            parsePairs(parser, 0, 1);
            break;
        case InputFormat::truth:
            parsePairs(parser, 1, 0);
            break;
        case InputFormat::truthReversed:
            parsePairs(parser, 0, 1);
            break;
    }
    return parser.notes;
}

}  // namespace clusterscore
