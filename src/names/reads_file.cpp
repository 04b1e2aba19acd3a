#include "names/reads_file.hpp"

#include "io/escape.hpp"
#include "io/file_error.hpp"
#include "io/line_scanner.hpp"

namespace clusterscore {

namespace {

// The name after the marker ('>' or '@').
std::string_view nameOf(std::string_view header) {
    return firstWord(header.substr(1));
}

class Reader {
  public:
    Reader(const ByteReader& read, const std::string& path, NameSuffixes drop,
           const ReadNameSink& each)
        : lines_(read, path), path_(path), drop_(drop), each_(each) {}

    [[noreturn]] void fail(const std::string& what) const {
        throw InputError(path_, lines_.number(), what);
    }

    // A line that may be a header, held to the scanner's bound for names.
    bool next() { return lines_.next(); }
    // A line of a FASTQ record after its header, which may be as long as a sequence.
    bool nextInRecord() { return lines_.nextOrSkip(kLongestSequenceLine, LineScanner::kNoMark); }
    // A line of a FASTA file: a sequence line, or a header if it starts with '>'.
    bool nextFasta() { return lines_.nextOrSkip(kLongestSequenceLine, '>'); }
    std::string_view line() const { return lines_.line(); }

    // The name of the header line just read, as it is given to the sink.
    std::string_view name() const {
        return withoutSuffixes(withoutTrailingCarriageReturns(nameOf(line())), drop_);
    }
    // Gives the sink the name of the header line just read.
    void addName() const {
        const std::string_view read = name();
        if (read.empty()) fail("empty read name");
        each_(read, lines_.number());
    }

  private:
    LineScanner lines_;
    const std::string& path_;
    NameSuffixes drop_;
    const ReadNameSink& each_;
};

void readFasta(Reader& reader) {
    do {
        if (!reader.line().empty() && reader.line()[0] == '>') reader.addName();
    } while (reader.nextFasta());
}

void readFastq(Reader& reader) {
    do {
        if (reader.line().empty()) continue;  // blank lines between records
        if (reader.line()[0] != '@') reader.fail("expected a FASTQ record starting with '@'");
        reader.addName();
        if (!reader.nextInRecord()) reader.fail("FASTQ record ends before its sequence");
        if (!reader.nextInRecord()) reader.fail("FASTQ record ends before its '+' line");
        if (reader.line().empty() || reader.line()[0] != '+') {
            reader.fail("expected the '+' line of a FASTQ record");
        }
        if (!reader.nextInRecord()) reader.fail("FASTQ record ends before its qualities");
    } while (reader.next());
}

}  // namespace

std::string forEachReadName(const ByteReader& read, const std::string& path, NameSuffixes drop,
                            const ReadNameSink& each) {
    Reader reader(read, path, drop, each);
    while (reader.next() && reader.line().empty()) {
    }
    if (reader.line().empty()) return {};  // no read at all
    // As it was always returned: its carriage returns kept.
    std::string first(withoutSuffixes(nameOf(reader.line()), drop));
    switch (reader.line()[0]) {
        case '>':
            readFasta(reader);
            break;
        case '@':
            readFastq(reader);
            break;
        default:
            reader.fail("not a FASTA or FASTQ file: expected '>' or '@' at the start");
    }
    return first;
}

std::string notInReadsFile(std::string_view read, const std::string& readsPath,
                           InputFormat format) {
    const FormatEntry& entry = formatEntry(format);
    const bool cut = entry.namesCutAt > 0 && read.size() == entry.namesCutAt;
    return "read " + quoteBytes(read) + " is not in the reads file " + readsPath +
           std::string(cut ? entry.cutHint : "");
}

void failListedTwice(const std::string& path, std::uint64_t line, std::string_view name,
                     std::uint64_t first) {
    throw InputError(path, line,
                     "read " + quoteBytes(name) + " listed twice (first as read number " +
                         std::to_string(first) + ")");
}

std::string readReadNames(const ByteReader& read, const std::string& path, ReadNames& names,
                          NameSuffixes drop) {
    return forEachReadName(read, path, drop, [&](std::string_view name, std::uint64_t line) {
        if (const auto known = names.find(name)) failListedTwice(path, line, name, *known);
        names.add(name);
    });
}

}  // namespace clusterscore
