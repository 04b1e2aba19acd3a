// The clustering formats clusterscore-convert reads, parsed into memberships; what each is and
// how the programs describe it stand in names/format_table.hpp.
//
// `parseClusterBatches` reads one input line by line and reports every (cluster, read) pair it
// lists to `sink`, in file order, a batch at a time, so that the caller can look up many names
// at once. A cluster is named by a key that is unique within
// the input; `ownCluster` marks a read that forms a cluster of its own and has no key. The
// views in a membership are valid until the sink returns. The formats:
//   cdhit     CD-HIT .clstr: ">Cluster N" opens cluster N; a member line reads
//             "I<TAB>LENGTHnt, >NAME... *" (the representative) or "... at +/95.00%" ("aa" for
//             proteins). NAME is cut at its first space: CD-HIT writes the start of the
//             description line, and the first word is the read's name.
//   uc        VSEARCH --uc: ten tab-separated columns; S and H records put the read labelled in
//             column 9 into the cluster numbered in column 2; C records (summaries) are
//             skipped; N records (unclustered reads) make their read a cluster of its own.
//             Labels are cut at their first space.
//   mmseqs    MMseqs2 cluster TSV: "REPRESENTATIVE<TAB>MEMBER"; the cluster is the
//             representative's, the member is the read.
//   truth     "READ<TAB>LABEL": the read belongs to the cluster of that label.
//   truth-rev "LABEL<TAB>READ", the same reversed.
// Empty lines are skipped, and so are lines starting with '#' in the tab-separated formats (uc,
// mmseqs, truth, truth-rev). The first other line of a table (mmseqs, truth, truth-rev) may be a
// header naming the columns: `HeaderRule::detect` skips it when a name on it is a column word
// such as "read", "id", "name" or "member" (`isColumnWord`), `skip` skips a truth table's first
// line whatever it holds (mmseqs writes no header, so there it detects), `keep` reads it as
// data; a skipped line is returned in the notes. A column word may also be made of such words
// joined by '_', '-', '.' or spaces ("query_name", "Sample_read"). A UTF-8 byte-order mark at
// the start is skipped. A line that breaks its format throws `InputError("PATH:LINE: reason")`
// with the offending text quoted; so does a line longer than 1 MiB, as soon as the reader has
// passed that bound (io/line_scanner.hpp), after the memberships before it. With suffixes to
// drop (`TableRules::drop`), the sink gets the read names without them, at the cost of one copy
// of each batch; without, the batches go to the sink as they are parsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "io/byte_source.hpp"
#include "names/format_table.hpp"

namespace clusterscore {

enum class HeaderRule { detect, skip, keep };

// The suffixes dropped from the end of every read name (--drop-size, --drop-mate): `size`, an
// abundance ";size=N" as VSEARCH and USEARCH write it (N one or more digits, a ';' after it
// allowed), and `mate`, a mate's "/1" or "/2"; with both, ";size=N" first, so "r/1;size=3" is
// "r". A suffix is dropped only where a name stays before it.
struct NameSuffixes {
    bool size = false;
    bool mate = false;
    bool any() const { return size || mate; }
};

// `name` without the suffixes that `drop` names.
std::string_view withoutSuffixes(std::string_view name, NameSuffixes drop);

// How inputs are read. `readColumn` and `labelColumn` (from --columns) pick a truth table's
// columns, each a 1-based number or a name on the header line, which the table then must have;
// empty, a truth table is its first two columns, in the order that its format gives them, and
// any further columns are left out (`InputNotes::columns` says how many there were). `drop`
// applies to the read names of every format; the clusters' keys keep theirs.
struct TableRules {
    TableRules(HeaderRule rule = HeaderRule::detect) : header(rule) {}  // NOLINT: implicit
    HeaderRule header;
    std::string readColumn;
    std::string labelColumn;
    NameSuffixes drop;
};

struct Membership {
    std::string_view cluster;  // empty when ownCluster
    std::string_view read;
    std::uint64_t line;
    bool ownCluster;
};

using MembershipBatchSink = std::function<void(std::span<const Membership>)>;

// Facts gathered on the way that may call for a note or a warning.
struct InputNotes {
    std::uint64_t names = 0;
    std::uint64_t namesAtCdhitCut = 0;  // CD-HIT names exactly kCdhitNameCut long, no space
    std::size_t longestName = 0;        // as written, before the cut at a space
    std::uint64_t headerLine = 0;       // the line skipped as a header, 0 for none
    std::string header;                 // its text
    std::size_t columns = 0;            // a truth table's columns, when more than it reads
};

// Whether the names of a CD-HIT input look cut short by CD-HIT.
bool cdhitNamesLookTruncated(const InputNotes& notes);

// A name's first word: up to its first space or tab, as tools cut descriptions after a name.
// A loop, since find_first_of calls memchr once per byte.
inline std::string_view firstWord(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t')
        ++end;
    return text.substr(0, end);
}

// A read name as every input gives it: without the carriage returns that end it. A line's own
// CR is dropped with its line feed, but one can end a name inside a line (a table's first
// column, edited on Windows); read_ids.tsv could not carry it, since its lines lose a CR at
// their end, so "read\r" and "read" are taken for one read in every input and every call.
inline std::string_view withoutTrailingCarriageReturns(std::string_view name) {
    while (!name.empty() && name.back() == '\r')
        name.remove_suffix(1);
    return name;
}

// Whether `field` reads as the name of a column of read names ("read", "Read_ID", "member"...)
// rather than as a read's name: case, '_', '-' and ' ' aside, one of a list of such words.
bool isColumnWord(std::string_view field);

InputNotes parseClusterBatches(InputFormat format, const ByteReader& read, const std::string& path,
                               const MembershipBatchSink& sink, const TableRules& rules = {});

}  // namespace clusterscore
