#include "convert/reads_file.hpp"

#include "io/escape.hpp"
#include "io/file_error.hpp"
#include "io/line_scanner.hpp"
#include "names/cluster_formats.hpp"

namespace clusterscore {

namespace {

// The name after the marker ('>' or '@').
std::string_view nameOf(std::string_view header) {
    return firstWord(header.substr(1));
}

class Reader {
  public:
    Reader(const ByteReader& read, const std::string& path) : lines_(read, path), path_(path) {}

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

    // Adds the name of the header line just read.
    void addName(ReadNames& names) const {
        const std::string_view name = withoutTrailingCarriageReturns(nameOf(line()));
        if (name.empty()) fail("empty read name");
        if (const auto known = names.find(name)) {
            fail("read " + quoteBytes(name) + " listed twice (first as read number " +
                 std::to_string(*known) + ")");
        }
        names.add(name);
    }

  private:
    LineScanner lines_;
    const std::string& path_;
};

void readFasta(Reader& reader, ReadNames& names) {
    do {
        if (!reader.line().empty() && reader.line()[0] == '>') reader.addName(names);
    } while (reader.nextFasta());
}

void readFastq(Reader& reader, ReadNames& names) {
    do {
        if (reader.line().empty()) continue;  // blank lines between records
        if (reader.line()[0] != '@') reader.fail("expected a FASTQ record starting with '@'");
        reader.addName(names);
        if (!reader.nextInRecord()) reader.fail("FASTQ record ends before its sequence");
        if (!reader.nextInRecord()) reader.fail("FASTQ record ends before its '+' line");
        if (reader.line().empty() || reader.line()[0] != '+') {
            reader.fail("expected the '+' line of a FASTQ record");
        }
        if (!reader.nextInRecord()) reader.fail("FASTQ record ends before its qualities");
    } while (reader.next());
}

}  // namespace

std::string readReadNames(const ByteReader& read, const std::string& path, ReadNames& names) {
    Reader reader(read, path);
    while (reader.next() && reader.line().empty()) {
    }
    if (reader.line().empty()) return {};  // no read at all
    std::string first(nameOf(reader.line()));
    switch (reader.line()[0]) {
        case '>':
            readFasta(reader, names);
            break;
        case '@':
            readFastq(reader, names);
            break;
        default:
            reader.fail("not a FASTA or FASTQ file: expected '>' or '@' at the start");
    }
    return first;
}

}  // namespace clusterscore
