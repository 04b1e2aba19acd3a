// clusterscore-convert: turns the outputs of clustering tools, and truth tables, into cluster
// files whose read identifiers agree across every file of one call.

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "convert/arguments.hpp"
#include "convert/numbered_name.hpp"
#include "convert/output_files.hpp"
#include "convert/output_folder.hpp"
#include "convert/output_plan.hpp"
#include "convert/read_ids_file.hpp"
#include "convert/reads_file.hpp"
#include "io/file_error.hpp"
#include "io/open_input.hpp"
#include "io/program.hpp"
#include "io/progress.hpp"
#include "io/read_ahead.hpp"
#include "names/clustering.hpp"
#include "names/input_pipeline.hpp"
#include "names/read_names.hpp"
#include "names/summaries.hpp"
#include "output/output_file.hpp"
#include "output/stoppable_program.hpp"
#include "output/termination_signals.hpp"

namespace {

using namespace clusterscore;

constexpr std::string_view kProgram = "clusterscore-convert";
constexpr Program kConverter(kProgram);

// Every message of the program goes through here: its name, escaped, and a closed pipe's signal.
void printError(const std::string& message) {
    kConverter.say(message);
}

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

// The name of reference read `number`: the reference's first read, or else the name that
// read_ids.tsv, being written, gives it (read back only for an input that lacks reads).
std::string nameOfNumber(std::optional<std::uint32_t> number, const Reference& reference,
                         OutputFile& readIds) {
    if (!number) return {};
    if (*number == 0) return reference.first;
    readIds.sync();
    return nameNumbered(readIds.path(), *number);
}

int run(Options& options, TerminationSignals& signals) {
    OutputFolder folder(options.outDir);
    // Told before anything exists, so that a signal at any moment removes what the call made.
    const SignalCleanup cleanup(signals, [&folder] { folder.abandon(); });
    folder.open();
    if (folder.completedCommits() > 0) {
        printError(fileMessage(options.outDir, 0,
                               "completed the outputs of an earlier call that was stopped while "
                               "moving them into place"));
    }
    checkOutputsAgainstInputs(options, folder);

    Progress progress{std::string(kProgram)};
    const std::unique_ptr<OutputFile> readIds = folder.create(kReadIdsName);
    // read_ids.tsv lists each name as it is first numbered, so in number order. An earlier
    // call's read_ids.tsv that this one continues is copied as it is read (its content, inflated
    // if it was compressed, and written clean: convert/read_ids_file.hpp), since its lines are
    // the new file's first ones: only the names that come after its last are written here.
    std::uint64_t copied = 0;
    ReadNames names([&out = *readIds, &copied](std::uint32_t number, std::string_view name) {
        if (number < copied) return;
        out.appendIdentifier(number);
        out.append('\t');
        out.append(name);
        out.append('\n');
    });
    Reference reference;
    if (options.reads || options.readIds) {
        const std::string& path = options.reads ? *options.reads : *options.readIds;
        const ByteSource source = openInput(path);
        progress.start("reading " + source.name, source.knownSize);
        ByteReader read = progress.counting(readAhead(source.read));
        ReadIdsCopy copy([&out = *readIds](std::string_view bytes) { out.append(bytes); });
        if (options.readIds) {
            copied = std::numeric_limits<std::uint32_t>::max() + std::uint64_t{1};
            read = [read = std::move(read), &copy](char* buffer, std::size_t capacity) {
                const std::size_t got = read(buffer, capacity);
                copy.add(std::string_view(buffer, got));
                return got;
            };
        }
        reference.first = options.reads ? readReadNames(read, source.name, names)
                                        : readEarlierReadIds(read, source.name, names);
        if (options.readIds) {
            copied = names.size();
            copy.finish();
        }
        progress.clear();
        reference.name = source.name;
        reference.reads = names.size();
        if (reference.reads == 0) {
            throw InputError(source.name, kEmptyReference);
        }
        printError(source.name + ": " + plural(reference.reads, "read") +
                   (options.reads ? " (the reference)"
                                  : " numbered by an earlier call (the reference); new reads are "
                                    "numbered after them"));
    }

    // The first input's format, when it is the reference.
    std::optional<InputFormat> referenceFormat;
    std::vector<std::string> written;
    for (const Input& input : options.inputs) {
        const ByteSource source = openInput(input.path);
        const std::string shown = shownName(input, source);
        ClusteringBuilder builder(
            names,
            NameRules{options.reads.has_value(), reference.reads, options.reads.value_or("")},
            input.format, source.name);
        progress.start("reading " + shown, source.knownSize);
        const InputNotes notes =
            parseAndNumber(input.format, progress.counting(readAhead(source.read)), source.name,
                           options.table, builder);
        progress.clear();
        const Clustering clustering = builder.finish();
        for (const std::string& line : notesAbout(source.name, input.format, notes))
            printError(line);
        for (const std::string& warning : warningsAbout(shown, input.format, notes, clustering))
            printError("warning: " + warning);
        if (reference.name.empty() && builder.counts().reads == 0) {
            throw InputError(source.name, kEmptyReference);
        }
        if (referenceFormat && formatEntry(*referenceFormat).toolOutput &&
            formatEntry(input.format).truthTable)
            printError("warning: " + swappedOrderWarning(shown, reference.name));
        InputCounts counts = builder.counts();
        if (!reference.name.empty() && counts.referenceReadsSeen > 0 &&
            counts.referenceReadsSeen < reference.reads) {
            counts.firstLacking = nameOfNumber(builder.firstLacking(), reference, *readIds);
        }
        printError(summaryOf(shown, counts, reference));
        if (reference.name.empty()) {
            reference.name = shown;
            reference.first = counts.firstRead;
            reference.reads = names.size();
            // A header read as data is a read whose label is its alone.
            reference.firstMayBeHeader = formatEntry(input.format).truthTable &&
                                         options.table.header == HeaderRule::detect &&
                                         notes.headerLine == 0 && clustering.clusterEnd.at(0) == 1;
            referenceFormat = input.format;
        }
        const std::unique_ptr<OutputFile> output = folder.create(input.output);
        writeClusters(*output, clustering);
        output->finish();
        written.push_back(input.output);
    }
    const bool truthGiven =
        std::any_of(options.inputs.begin(), options.inputs.end(),
                    [](const Input& input) { return formatEntry(input.format).truthTable; });
    if (!truthGiven && !options.reads && !options.readIds) printError(kFreshNumbering);
    readIds->finish();
    written.push_back(kReadIdsName);
    folder.commit(written);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return runStoppable(kConverter, [&](TerminationSignals& signals) {
        std::ostringstream helpOrVersion;
        auto parsed = parseArguments(argc, argv, helpOrVersion);
        if (!parsed) return kConverter.printHelp(helpOrVersion.str());
        Options options = std::move(*parsed);
        nameOutputs(options);
        for (const std::string& note : options.notes)
            printError(note);
        return run(options, signals);
    });
}
