#include "names/cluster_formats.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "io/escape.hpp"
#include "io/file_error.hpp"
#include "io/line_scanner.hpp"
#include "io/tabs_and_feeds.hpp"

namespace clusterscore {

namespace {

// Words that name a column of read names or of cluster labels, as headers write them.
constexpr std::string_view kColumnWords[] = {
    "read",    "reads",    "readid",     "readids",      "readname",  "readnames",
    "name",    "names",    "id",         "ids",          "seqid",     "seqname",
    "seq",     "sequence", "sequenceid", "sequencename", "query",     "queryid",
    "qseqid",  "target",   "member",     "members",      "memberid",  "representative",
    "rep",     "repid",    "centroid",   "header",       "accession", "identifier",
    "label",   "cluster",  "clusterid",  "clustername",  "gene",      "species",
    "taxon",   "otu",      "sample",     "qname",        "qseq",      "contig",
    "contigs", "scaffold", "bin",        "bins",         "class",     "family",
    "genus",   "strain",   "group",      "type",         "tax",       "taxid",
};

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// For a line of one field that holds commas: the file is most likely comma-separated.
std::string commaHint(std::string_view line, std::size_t fields) {
    if (fields != 1 || line.find(',') == std::string_view::npos) return {};
    return "; the file looks comma-separated, but the format wants a tab between columns "
           "(convert it, e.g. with tr , '\\t')";
}

constexpr std::size_t kBatch = 256;

class Parser {
  public:
    Parser(const ByteReader& read, const std::string& path, const MembershipBatchSink& sink)
        : lines_(read, path), path_(path), sink_(sink) {
        lines_.beforeRefill([this] { flush(); });
    }

    // Moves to the next line that is not empty (nor a '#' comment, when `comments`).
    // A line past the scanner's bound throws, after the memberships before it.
    bool next(bool comments) {
        try {
            while (lines_.next()) {
                const std::string_view text = lines_.line();
                if (text.empty() || (comments && text[0] == '#')) continue;
                return true;
            }
        } catch (const InputError&) {
            flush();
            throw;
        }
        flush();
        return false;
    }
    std::string_view line() const { return lines_.line(); }
    std::uint64_t number() const { return lines_.number(); }

    // The memberships before this line go to the sink first, so that the first error of the
    // file is the one reported.
    [[noreturn]] void fail(const std::string& what) {
        const std::uint64_t line = lines_.number();
        flush();
        throw InputError(path_, line, what);
    }

    void emit(std::string_view cluster, std::string_view read) {
        read = withoutTrailingCarriageReturns(read);
        if (read.empty()) fail("empty read name in " + quoteBytes(line()));
        add(cluster, read);
    }

    void flush() {
        if (used_ == 0) return;
        const std::size_t count = used_;
        used_ = 0;
        sink_(std::span<const Membership>(batch_.data(), count));
    }

    // Takes the lines wholly in the scanner's buffer that are plain pairs, as `parsePairs` reads
    // them after its first line: one tab between two fields, a cluster that is not empty, a read
    // that is not empty without its carriage returns, no '#' first. Those are most lines, and
    // one pass over their bytes finds both the tab and the line's end. Stops before the first
    // other line, which the general path then reads, with its errors and notes.
    void plainPairs(std::size_t clusterColumn) {
        const std::string_view bytes = lines_.unread();
        const std::size_t longest = lines_.maxLength();
        TabsAndFeeds found(bytes);
        for (std::size_t start = 0;;) {
            const std::size_t tab = found.next();
            if (tab == bytes.size() || bytes[tab] != '\t' || tab == start || bytes[start] == '#')
                return;
            const std::size_t feed = found.next();
            if (feed == bytes.size() || bytes[feed] != '\n' || feed - start > longest) return;
            const std::size_t end = bytes[feed - 1] == '\r' ? feed - 1 : feed;
            const std::string_view first = bytes.substr(start, tab - start);
            const std::string_view second = bytes.substr(tab + 1, end - tab - 1);
            const std::string_view cluster = clusterColumn == 0 ? first : second;
            const std::string_view read =
                withoutTrailingCarriageReturns(clusterColumn == 0 ? second : first);
            if (cluster.empty() || read.empty()) return;
            lines_.take(feed - start);
            add(cluster, read);
            ++notes.names;
            start = feed + 1;
        }
    }

    // Splits the line at its tabs into exactly `columns.size()` fields; with `more`, into at
    // least that many, the first of them kept. Returns the number of fields.
    template <std::size_t N>
    std::size_t fields(std::array<std::string_view, N>& columns, bool more = false) {
        const std::string_view text = line();
        std::size_t found = 0;
        std::size_t start = 0;  // of the current field
        const auto tabAt = [&](std::size_t i) {
            if (found < N) columns[found] = text.substr(start, i - start);
            ++found;
            start = i + 1;
        };
        std::size_t i = 0;
#if defined(__SSE2__)
        // Sixteen bytes at a time: a --uc line has nine short fields, and a memchr call for
        // each costs more than finding all the tabs at once.
        const __m128i tabs = _mm_set1_epi8('\t');
        for (; i + 16 <= text.size(); i += 16) {
            const __m128i bytes =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, tabs)));
            while (bits != 0) {
                tabAt(i + static_cast<std::size_t>(__builtin_ctz(bits)));
                bits &= bits - 1;
            }
        }
#endif
        for (; i < text.size(); ++i) {
            if (text[i] == '\t') tabAt(i);
        }
        if (found < N) columns[found] = text.substr(start);
        ++found;
        if (found < N || (found > N && !more)) {
            fail("expected " + std::to_string(N) + (more ? " or more" : "") +
                 " tab-separated columns, found " + std::to_string(found) + " in " +
                 quoteBytes(text) + commaHint(text, found));
        }
        return found;
    }

    // Splits the line at every tab into `into`, however many fields it has.
    void allFields(std::vector<std::string_view>& into) const {
        into.clear();
        const std::string_view text = line();
        std::size_t start = 0;
        for (std::size_t tab = text.find('\t'); tab != std::string_view::npos;
             tab = text.find('\t', start)) {
            into.push_back(text.substr(start, tab - start));
            start = tab + 1;
        }
        into.push_back(text.substr(start));
    }

    InputNotes notes;

  private:
    // The current line's membership, into the batch.
    void add(std::string_view cluster, std::string_view read) {
        // Field by field: a whole temporary copied in stalls on store forwarding.
        Membership& membership = batch_[used_++];
        membership.cluster = cluster;
        membership.read = read;
        membership.line = lines_.number();
        membership.ownCluster = cluster.empty();
        if (used_ == kBatch) flush();
    }

    LineScanner lines_;
    const std::string& path_;
    const MembershipBatchSink& sink_;
    std::array<Membership, kBatch> batch_;
    std::size_t used_ = 0;
};

void parseCdhit(Parser& parser) {
    constexpr std::string_view kHeader = ">Cluster ";
    std::string cluster;  // the key of the open cluster; empty before the first header
    std::unordered_set<std::string> seen;
    while (parser.next(false)) {
        const std::string_view line = parser.line();
        if (line[0] == '>') {
            const std::string_view number =
                line.starts_with(kHeader) ? line.substr(kHeader.size()) : std::string_view();
            if (!allDigits(number)) {
                parser.fail("expected a \">Cluster NUMBER\" header, found " + quoteBytes(line));
            }
            // The key is held here, not in the block: memberships keep a view of it.
            parser.flush();
            cluster = number;
            if (!seen.insert(cluster).second) parser.fail("cluster " + cluster + " listed twice");
            continue;
        }
        if (cluster.empty()) parser.fail("member line before any \">Cluster\" header");
        // I<TAB>LENGTH(nt|aa), >NAME... (*|at IDENTITY)
        const std::size_t tab = line.find('\t');
        const std::size_t marker = line.find(", >");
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
        if (written.size() == kCdhitNameCut && name.size() == written.size()) {
            ++parser.notes.namesAtCdhitCut;
        }
        parser.emit(cluster, name);
    }
}

void parseUc(Parser& parser) {
    std::array<std::string_view, 10> column;
    while (parser.next(true)) {
        parser.fields(column);
        const std::string_view type = column[0];
        if (type == "C") continue;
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

// Skips the first line when it is a header, by the rule and by what it holds; true if skipped.
bool skipAsHeader(Parser& parser, bool truthTable, HeaderRule header, bool named) {
    // A tool writes no header, so only a truth table's first line is skipped blindly
    const bool skip = !truthTable
                          ? header != HeaderRule::keep && named
                          : header == HeaderRule::skip || (header == HeaderRule::detect && named);
    if (skip) {
        parser.notes.headerLine = parser.number();
        parser.notes.header = parser.line();
    }
    return skip;
}

void parsePairs(Parser& parser, const FormatEntry& format, HeaderRule header) {
    const std::size_t readColumn = format.readColumn - 1;
    const std::size_t clusterColumn = 1 - readColumn;
    // A truth table of more columns is read as its first two; a tool's table has two.
    const bool more = format.truthTable;
    std::array<std::string_view, 2> column;
    bool first = true;
    for (;;) {
        if (!first) parser.plainPairs(clusterColumn);
        if (!parser.next(true)) break;
        const std::size_t found = parser.fields(column, more);
        if (found > 2) parser.notes.columns = std::max(parser.notes.columns, found);
        if (first) {
            first = false;
            const bool named = isColumnWord(column[readColumn]) ||
                               (format.clusterNamedByRead && isColumnWord(column[clusterColumn]));
            if (skipAsHeader(parser, format.truthTable, header, named)) {
                parser.notes.columns = 0;
                continue;
            }
        }
        if (column[clusterColumn].empty())
            parser.fail("empty cluster in " + quoteBytes(parser.line()));
        parser.emit(column[clusterColumn], column[readColumn]);
        ++parser.notes.names;
    }
}

// The 0-based column that `wanted` (a 1-based number, or a name on the header line `header`)
// picks.
std::size_t columnPicked(Parser& parser, const std::string& wanted,
                         const std::vector<std::string_view>& header) {
    if (allDigits(wanted)) {
        const std::size_t number = wanted.size() > 6 ? 0 : std::stoul(wanted);
        if (number == 0) parser.fail("--columns: column numbers start at 1");
        return number - 1;
    }
    const auto lower = [](std::string_view text) {
        std::string folded(text);
        for (char& c : folded)
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        return folded;
    };
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == wanted) return i;
    }
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (lower(header[i]) == lower(wanted)) return i;
    }
    std::string names;
    for (const std::string_view name : header)
        names += (names.empty() ? "" : ", ") + quoteBytes(name);
    parser.fail("--columns: no column named " + quoteBytes(wanted) + " on the header line (" +
                names + ")");
}

// A truth table read by the columns that --columns picks. Names make the first line the header.
void parsePickedColumns(Parser& parser, const TableRules& rules) {
    const bool byName = !allDigits(rules.readColumn) || !allDigits(rules.labelColumn);
    std::vector<std::string_view> fields;
    std::size_t read = 0;
    std::size_t label = 0;
    bool first = true;
    while (parser.next(true)) {
        parser.allFields(fields);
        if (first) {
            first = false;
            read = columnPicked(parser, rules.readColumn, fields);
            label = columnPicked(parser, rules.labelColumn, fields);
            if (read == label) parser.fail("--columns: the read and label columns are one");
            const bool named = isColumnWord(read < fields.size() ? fields[read] : "");
            if (skipAsHeader(parser, /*truthTable=*/true, byName ? HeaderRule::skip : rules.header,
                             named)) {
                continue;
            }
        }
        const std::size_t needed = std::max(read, label) + 1;
        if (fields.size() < needed) {
            parser.fail("expected " + std::to_string(needed) +
                        " or more tab-separated columns (--columns), found " +
                        std::to_string(fields.size()) + " in " + quoteBytes(parser.line()) +
                        commaHint(parser.line(), fields.size()));
        }
        if (fields[label].empty()) parser.fail("empty cluster in " + quoteBytes(parser.line()));
        parser.emit(fields[label], fields[read]);
        ++parser.notes.names;
    }
}

}  // namespace

bool cdhitNamesLookTruncated(const InputNotes& notes) {
    // CD-HIT's cut leaves many names exactly at the cut length and none longer.
    return notes.namesAtCdhitCut > 0 && notes.longestName <= kCdhitNameCut;
}

namespace {

bool isListedWord(std::string_view word) {
    return std::find(std::begin(kColumnWords), std::end(kColumnWords), word) !=
           std::end(kColumnWords);
}

}  // namespace

bool isColumnWord(std::string_view field) {
    if (field.size() > 40) return false;
    std::string word;  // the field without its separators
    std::string part;  // the current separated part
    bool partsListed = true;
    for (const char c : field) {
        if (c == '_' || c == '-' || c == ' ' || c == '.') {
            partsListed = partsListed && (part.empty() || isListedWord(part));
            part.clear();
            continue;
        }
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        word += lower;
        part += lower;
    }
    partsListed = partsListed && (part.empty() || isListedWord(part));
    return !word.empty() && (isListedWord(word) || partsListed);
}

std::string_view withoutSuffixes(std::string_view name, NameSuffixes drop) {
    if (drop.size) {
        std::string_view rest = name;
        if (rest.ends_with(';')) rest.remove_suffix(1);
        std::size_t digits = 0;
        while (digits < rest.size() && rest[rest.size() - 1 - digits] >= '0' &&
               rest[rest.size() - 1 - digits] <= '9')
            ++digits;
        constexpr std::string_view kSize = ";size=";
        rest.remove_suffix(digits);
        if (digits > 0 && rest.ends_with(kSize) && rest.size() > kSize.size())
            name = rest.substr(0, rest.size() - kSize.size());
    }
    if (drop.mate && name.size() > 2 && name[name.size() - 2] == '/' &&
        (name.back() == '1' || name.back() == '2'))
        name.remove_suffix(2);
    return name;
}

InputNotes parseClusterBatches(InputFormat format, const ByteReader& read, const std::string& path,
                               const MembershipBatchSink& sink, const TableRules& rules) {
    if (rules.drop.any()) {
        // Every batch again, its names shortened: views of the same bytes.
        std::vector<Membership> dropped;
        const MembershipBatchSink dropping = [&](std::span<const Membership> batch) {
            dropped.assign(batch.begin(), batch.end());
            for (Membership& membership : dropped)
                membership.read = withoutSuffixes(membership.read, rules.drop);
            sink(dropped);
        };
        TableRules kept = rules;
        kept.drop = {};
        return parseClusterBatches(format, read, path, dropping, kept);
    }
    Parser parser(read, path, sink);
    const bool picked = !rules.readColumn.empty() || !rules.labelColumn.empty();
    if (picked && formatEntry(format).truthTable) {
        parsePickedColumns(parser, rules);
        return std::move(parser.notes);
    }
    const HeaderRule header = rules.header;
    switch (format) {
        case InputFormat::cdhit:
            parseCdhit(parser);
            break;
        case InputFormat::uc:
            parseUc(parser);
            break;
        case InputFormat::mmseqs:
        case InputFormat::truth:
        case InputFormat::truthReversed:
            parsePairs(parser, formatEntry(format), header);
            break;
    }
    return std::move(parser.notes);
}

}  // namespace clusterscore
