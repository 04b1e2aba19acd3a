#include "convert/conversion.hpp"

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>

#include "convert/numbered_name.hpp"
#include "convert/output_files.hpp"
#include "convert/output_plan.hpp"
#include "convert/read_ids_file.hpp"
#include "io/file_error.hpp"
#include "io/open_input.hpp"
#include "io/read_ahead.hpp"
#include "names/input_pipeline.hpp"
#include "names/reads_file.hpp"

namespace clusterscore {

namespace {

// The reference holds no reads: the same error as an input that shares none with it.
constexpr const char* kEmptyReference =
    "holds no reads, so no input can share a read with it (the reference is the first input, "
    "or the --reads or --read-ids file)";

// Tool outputs numbered by this call alone, said once every input is read: their identifiers
// are their reads' order in this call.
constexpr const char* kFreshNumbering =
    "warning: no truth table, --read-ids or --reads in this call: the identifiers of its files "
    "are numbered afresh and agree with no other call's; convert the truth in the same call, or "
    "give --read-ids with the read_ids.tsv of the call that converted it";

// The name that summaries and progress give an input: its NAME when the user gave one, else
// the path as typed ("standard input" for "-").
std::string shownName(const Input& input, const ByteSource& source) {
    return input.name.empty() ? source.name : input.name;
}

}  // namespace

// read_ids.tsv lists each name as it is first numbered, so in number order. An earlier call's
// read_ids.tsv that this one continues is copied as it is read, since its lines are the new
// file's first ones: only the names that come after its last are written here.
Conversion::Conversion(const Options& options, OutputFolder& folder, Progress& progress,
                       MessageSink say)
    : options_(options),
      folder_(folder),
      progress_(progress),
      say_(std::move(say)),
      readIds_(folder.create(kReadIdsName)),
      names_([this](std::uint32_t number, std::string_view name) {
          if (number < copied_) return;
          readIds_->appendIdentifier(number);
          readIds_->append('\t');
          readIds_->append(name);
          readIds_->append('\n');
      }) {}

void Conversion::readGivenReference() {
    const std::string& path = options_.reads ? *options_.reads : *options_.readIds;
    const ByteSource source = openInput(path);
    progress_.start("reading " + source.name, source.knownSize);
    ByteReader read = progress_.counting(readAhead(source.read));
    ReadIdsCopy copy([&out = *readIds_](std::string_view bytes) { out.append(bytes); });
    if (options_.readIds) {
        // Nothing is written as the names are read: the copy writes their lines.
        copied_ = std::numeric_limits<std::uint32_t>::max() + std::uint64_t{1};
        read = [read = std::move(read), &copy](char* buffer, std::size_t capacity) {
            const std::size_t got = read(buffer, capacity);
            copy.add(std::string_view(buffer, got));
            return got;
        };
    }
    reference_.first = options_.reads
                           ? readReadNames(read, source.name, names_, options_.table.drop)
                           : readEarlierReadIds(read, source.name, names_);
    if (options_.readIds) {
        copied_ = names_.size();
        copy.finish();
    }
    progress_.clear();
    reference_.name = source.name;
    reference_.reads = names_.size();
    if (reference_.reads == 0) {
        throw InputError(source.name, kEmptyReference);
    }
    say_(source.name + ": " + plural(reference_.reads, "read") +
         (options_.reads ? " (the reference)"
                         : " numbered by an earlier call (the reference); new reads are "
                           "numbered after them"));
}

void Conversion::convert(const Input& input) {
    const ByteSource source = openInput(input.path);
    const std::string shown = shownName(input, source);
    ClusteringBuilder builder(
        names_,
        NameRules{options_.reads.has_value(), reference_.reads, options_.reads.value_or("")},
        input.format, source.name);
    progress_.start("reading " + shown, source.knownSize);
    const InputNotes notes =
        parseAndNumber(input.format, progress_.counting(readAhead(source.read)), source.name,
                       options_.table, builder);
    progress_.clear();
    const Clustering clustering = builder.finish();
    sayWhatWasRead(input, source.name, shown, notes, clustering, builder);
    const std::unique_ptr<OutputFile> output = folder_.create(input.output);
    writeClusters(*output, clustering);
    output->finish();
    written_.push_back(input.output);
}

// The notes and warnings, then the checks against the reference, then the summary line; the
// first input, when no file is the reference, becomes the reference.
void Conversion::sayWhatWasRead(const Input& input, const std::string& path,
                                const std::string& shown, const InputNotes& notes,
                                const Clustering& clustering, const ClusteringBuilder& builder) {
    for (const std::string& line : notesAbout(path, input.format, notes))
        say_(line);
    for (const std::string& warning : warningsAbout(shown, input.format, notes, clustering))
        say_("warning: " + warning);
    if (reference_.name.empty() && builder.counts().reads == 0) {
        throw InputError(path, kEmptyReference);
    }
    if (referenceFormat_ && formatEntry(*referenceFormat_).toolOutput &&
        formatEntry(input.format).truthTable)
        say_("warning: " + swappedOrderWarning(shown, reference_.name));
    InputCounts counts = builder.counts();
    if (!reference_.name.empty() && counts.referenceReadsSeen > 0 &&
        counts.referenceReadsSeen < reference_.reads) {
        counts.firstLacking = nameOfNumber(builder.firstLacking());
    }
    say_(summaryOf(shown, counts, reference_));
    if (reference_.name.empty()) {
        reference_.name = shown;
        reference_.first = counts.firstRead;
        reference_.reads = names_.size();
        // A header read as data is a read whose label is its alone.
        reference_.firstMayBeHeader = formatEntry(input.format).truthTable &&
                                      options_.table.header == HeaderRule::detect &&
                                      notes.headerLine == 0 && clustering.clusterEnd.at(0) == 1;
        referenceFormat_ = input.format;
    }
}

// The name of reference read `number`: the reference's first read, or else the name that
// read_ids.tsv, being written, gives it (read back only for an input that lacks reads).
std::string Conversion::nameOfNumber(std::optional<std::uint32_t> number) {
    if (!number) return {};
    if (*number == 0) return reference_.first;
    readIds_->sync();
    return nameNumbered(readIds_->path(), *number);
}

void Conversion::commit() {
    const bool truthGiven =
        std::any_of(options_.inputs.begin(), options_.inputs.end(),
                    [](const Input& input) { return formatEntry(input.format).truthTable; });
    if (!truthGiven && !options_.reads && !options_.readIds) say_(kFreshNumbering);
    readIds_->finish();
    written_.push_back(kReadIdsName);
    folder_.commit(written_);
}

}  // namespace clusterscore
