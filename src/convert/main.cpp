// clusterscore-convert: turns the outputs of clustering tools, and truth tables, into cluster
// files whose read identifiers agree across every file of one call.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "convert/cluster_formats.hpp"
#include "convert/clustering.hpp"
#include "convert/input_pipeline.hpp"
#include "convert/output_file.hpp"
#include "convert/output_files.hpp"
#include "convert/output_folder.hpp"
#include "convert/progress.hpp"
#include "convert/read_ahead.hpp"
#include "convert/read_ids_file.hpp"
#include "convert/read_names.hpp"
#include "convert/reads_file.hpp"
#include "convert/termination_signals.hpp"
#include "io/diagnostics.hpp"
#include "io/escape.hpp"
#include "io/file_error.hpp"
#include "io/open_input.hpp"

#ifndef CLUSTERSCORE_VERSION
#define CLUSTERSCORE_VERSION "unknown"
#endif

namespace {

namespace fs = std::filesystem;
using namespace clusterscore;

constexpr std::string_view kProgram = "clusterscore-convert";

constexpr std::string_view kUsage = R"(Usage: clusterscore-convert [OPTIONS] [NAME=]FORMAT:FILE...

Writes one cluster file per input clustering, for clusterscore to score, numbering the reads
so that their identifiers agree across all the files written by one call. Each FILE may be
gzip-compressed; "-" reads standard input (one input at most).

Formats:
  cdhit:FILE      CD-HIT .clstr (run CD-HIT with -d 0 so that it keeps whole read names)
  uc:FILE         VSEARCH --uc; every unclustered read (N record) becomes a cluster of its own
  mmseqs:FILE     MMseqs2 cluster TSV: REPRESENTATIVE<TAB>MEMBER
  truth:FILE      a truth table: READ<TAB>CLUSTER_LABEL
  truth-rev:FILE  the same with the columns swapped: CLUSTER_LABEL<TAB>READ
NAME=FORMAT:FILE names the output NAME.clusters (needed for a pipe such as <(zcat run.gz)).

Options:
  -o, --out-dir DIR    write the outputs into DIR, created if missing (default: .)
  -r, --reads FILE     number each read by its 0-based position in this FASTA or FASTQ file
                       (read name = first word of its header), so that separate calls agree
  -i, --read-ids FILE  number reads as the earlier call that wrote this read_ids.tsv did, new
                       reads after its last; used by default when DIR/read_ids.tsv exists
      --header         skip the first line of every truth table (truth, truth-rev)
      --no-header      read the first line of a table as data, even if it looks like a header
  -h, --help           show this help and exit
      --version        show the version and exit
Without --reads or --read-ids, reads are numbered from 0 in order of first appearance across
the inputs, in the order given.

Outputs, in DIR: for each input, NAME.clusters, or its base name (less a .gz suffix) followed
by .clusters, and read_ids.tsv with one IDENTIFIER<TAB>NAME line per read. Identifiers past
2147483647 are written as negative numbers (signed 32-bit two's complement), as cluster
files take them.

Standard error gets one line per input: its reads and clusters, and how many of its reads the
reference (the reads file, the earlier read_ids.tsv, or else the first input) lacks, and how
many of the reference's reads it lacks. An input that shares no read with the reference is an
error, and so is a reference with no reads. Empty lines and, in tables and --uc, lines starting with '#' are skipped; a first line
of a table whose read column holds a column name ("read", "id", "name", "member"...) is
skipped as a header, with a note.

A read listed twice in one input is an error, except in --uc input, where it is kept (with
a warning) since VSEARCH's search modes can place one query in several clusters.

The outputs of a call appear together or not at all: they are written in a staging folder
inside DIR and moved into place at the end. A call that fails, or is stopped by SIGINT,
SIGTERM, SIGHUP or SIGPIPE, leaves DIR as it was (and exits with 128 + the signal when
stopped). While a call writes into DIR, another call into DIR is refused. A trailing
carriage return is dropped from every read name.

Exit status: 0 on success, 1 on an input or output error, 2 on a usage error, 128 + N when
stopped by signal N.

Example:
  clusterscore-convert -o scored truth:truth.tsv cdhit:run.clstr
  clusterscore scored/truth.tsv.clusters scored/run.clstr.clusters
)";

struct UsageError {
    std::string message;
};

struct Input {
    InputFormat format;
    std::string path;
    std::string name;  // the output's name less ".clusters", when the user gave one
    std::string output;
};

struct Options {
    std::string outDir = ".";
    std::optional<std::string> reads;
    std::optional<std::string> readIds;  // an earlier call's read_ids.tsv
    HeaderRule header = HeaderRule::detect;
    std::vector<Input> inputs;
};

// Every message of the program goes through here, which owns its name and escapes what it says.
// A message that cannot be written to a closed pipe ends the call as SIGPIPE would have.
void printError(const std::string& message) {
    if (!printDiagnostic(kProgram, message) && errno == EPIPE) raisePipeSignal();
}

void warn(const std::string& message) {
    printError("warning: " + message);
}

Input parseInput(std::string_view argument) {
    const std::size_t colon = argument.find(':');
    if (colon == std::string_view::npos) {
        throw UsageError{"input " + quoteBytes(argument) +
                         " has no format: write FORMAT:FILE, e.g. cdhit:run.clstr"};
    }
    std::string_view prefix = argument.substr(0, colon);
    std::string name;
    if (const std::size_t equals = prefix.find('='); equals != std::string_view::npos) {
        name = prefix.substr(0, equals);
        prefix.remove_prefix(equals + 1);
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
            throw UsageError{"output name " + quoteBytes(name) + " in " + quoteBytes(argument) +
                             " is not a file name: write NAME=FORMAT:FILE, e.g. "
                             "run1=mmseqs:clu.tsv"};
        }
    }
    const auto format = formatNamed(prefix);
    if (!format) {
        throw UsageError{"unknown format " + quoteBytes(prefix) +
                         " (expected cdhit, uc, mmseqs, truth or truth-rev)"};
    }
    if (colon + 1 == argument.size()) throw UsageError{"no file after " + quoteBytes(argument)};
    return Input{*format, std::string(argument.substr(colon + 1)), name, {}};
}

// Returns nullopt when the program has already done all it should (help, version).
std::optional<Options> parseArguments(int argc, char** argv) {
    Options options;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const auto value = [&](std::string_view name) -> std::string {
            const std::size_t equals = argument.find('=');
            if (argument.starts_with("--") && equals != std::string_view::npos) {
                return std::string(argument.substr(equals + 1));
            }
            if (i + 1 >= argc) throw UsageError{std::string(name) + " needs a value"};
            return argv[++i];
        };
        const auto is = [&](std::string_view shortName, std::string_view longName) {
            return argument == shortName || argument == longName ||
                   (argument.starts_with(longName) && argument.size() > longName.size() &&
                    argument[longName.size()] == '=');
        };
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            options.inputs.push_back(parseInput(argument));
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            std::cout << kUsage;
            return std::nullopt;
        } else if (argument == "--version") {
            std::cout << kProgram << ' ' << CLUSTERSCORE_VERSION << '\n';
            return std::nullopt;
        } else if (is("-o", "--out-dir")) {
            options.outDir = value("--out-dir");
            if (options.outDir.empty()) throw UsageError{"--out-dir needs a directory"};
        } else if (is("-r", "--reads")) {
            options.reads = value("--reads");
            if (options.reads->empty()) throw UsageError{"--reads needs a file"};
        } else if (is("-i", "--read-ids")) {
            options.readIds = value("--read-ids");
            if (options.readIds->empty()) throw UsageError{"--read-ids needs a file"};
        } else if (argument == "--header") {
            options.header = HeaderRule::skip;
        } else if (argument == "--no-header") {
            options.header = HeaderRule::keep;
        } else {
            throw UsageError{"unknown option " + quoteBytes(argument)};
        }
    }
    if (options.inputs.empty()) throw UsageError{"no input given"};
    if (options.reads && options.readIds) {
        throw UsageError{"--reads and --read-ids both fix the numbering: give one of them"};
    }
    int standardInputs =
        (options.reads == kStandardInputPath) + (options.readIds == kStandardInputPath);
    for (const Input& input : options.inputs)
        standardInputs += input.path == kStandardInputPath;
    if (standardInputs > 1) {
        throw UsageError{
            "standard input (\"-\") can be read only once: give \"-\" for one "
            "input at most"};
    }
    return options;
}

// /dev/fd/N and /proc/.../fd/N: a pipe or a process substitution such as <(zcat run.gz).
bool isDescriptorPath(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent == "/dev/fd" || (path.starts_with("/proc/") && parent.filename() == "fd");
}

std::string outputName(const Input& input) {
    if (!input.name.empty()) return input.name + ".clusters";
    if (input.path == kStandardInputPath) return "stdin.clusters";
    if (isDescriptorPath(input.path)) {
        const std::string format(formatName(input.format));
        throw UsageError{"input " + quoteBytes(input.path) +
                         " is a pipe: name its output, e.g. run1=" + format + ":" + input.path +
                         " writes run1.clusters"};
    }
    std::string base = fs::path(input.path).filename().string();
    if (base.size() > 3 && base.ends_with(".gz")) base.resize(base.size() - 3);
    if (base.empty() || base == "." || base == "..") base = "input";
    return base + ".clusters";
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

constexpr const char* kReadIdsName = "read_ids.tsv";

// Names every output, refusing two outputs of one name. Nothing on disk is looked at yet.
void nameOutputs(Options& options) {
    std::vector<std::string> taken{kReadIdsName};
    for (Input& input : options.inputs) {
        input.output = outputName(input);
        if (std::find(taken.begin(), taken.end(), input.output) != taken.end()) {
            throw UsageError{"two outputs would be named " +
                             quoteBytes((fs::path(options.outDir) / input.output).string()) +
                             ": give inputs with different base names, or name them "
                             "(NAME=FORMAT:FILE)"};
        }
        taken.push_back(input.output);
    }
}

// Whether `path` lies inside the folder `folder`.
bool isInside(const std::string& path, const std::string& folder) {
    std::error_code error;
    const fs::path where = fs::weakly_canonical(path, error);
    if (error) return false;
    const fs::path root = fs::weakly_canonical(folder, error);
    if (error) return false;
    const auto [rootEnd, whereAt] =
        std::mismatch(root.begin(), root.end(), where.begin(), where.end());
    return rootEnd == root.end();
}

// With the folder locked: continues the folder's read_ids.tsv unless the numbering is fixed
// otherwise, and refuses inputs that are outputs of this call, by name, link or inode, or that
// lie in its staging folder, before anything is written. The read_ids.tsv that the call
// continues is read whole before the new one takes its place, so it may be that output.
void checkOutputsAgainstInputs(Options& options, const OutputFolder& folder) {
    const std::string readIds = folder.finalPath(kReadIdsName);
    if (!options.reads && !options.readIds) {
        std::error_code error;
        if (fs::is_regular_file(readIds, error)) options.readIds = readIds;
    }
    std::vector<std::string> sources;
    for (const Input& input : options.inputs)
        sources.push_back(input.path);
    if (options.reads) sources.push_back(*options.reads);
    if (options.readIds) sources.push_back(*options.readIds);

    std::vector<std::string> outputs{readIds};
    for (const Input& input : options.inputs) {
        outputs.push_back(folder.finalPath(input.output));
        // "-" is named stdin.clusters: a second call with "-" would replace the first's output.
        if (input.path == kStandardInputPath && input.name.empty() && fs::exists(outputs.back())) {
            throw UsageError{quoteBytes(outputs.back()) +
                             " already holds the output of an earlier call that read standard "
                             "input: name this one's output (NAME=FORMAT:-), or give another "
                             "--out-dir"};
        }
    }
    for (const std::string& source : sources) {
        if (source == kStandardInputPath) continue;
        const bool continued = options.readIds && source == *options.readIds;
        for (const std::string& output : outputs) {
            if (continued && output == readIds) continue;
            if (output == source || sameFile(output, source)) {
                throw UsageError{"output " + quoteBytes(output) + " would overwrite the input " +
                                 quoteBytes(source) + ": choose another --out-dir"};
            }
        }
        if (isInside(source, folder.stagingFolder())) {
            throw UsageError{"input " + quoteBytes(source) +
                             " lies in this call's own staging folder"};
        }
    }
}

std::string plural(std::uint64_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

void warnAbout(const std::string& path, const Input& input, const InputNotes& notes,
               const Clustering& clustering) {
    if (input.format == InputFormat::cdhit && cdhitNamesLookTruncated(notes)) {
        warn(path + ": " + std::to_string(notes.namesAtCdhitCut) + " of " +
             std::to_string(notes.names) + " read names are exactly " +
             std::to_string(kCdhitNameCut) +
             " characters long and none is longer: CD-HIT may have cut them short; rerun "
             "CD-HIT with -d 0 to keep whole names, or check them against read_ids.tsv");
    }
    if (clustering.repeatedReads > 0) {
        warn(path + ": " + plural(clustering.repeatedReads, "membership") +
             (clustering.repeatedReads == 1 ? " repeats" : " repeat") +
             " a read already listed (first: " + quoteBytes(clustering.firstRepeated) +
             "); kept, the scorer counts each of them");
    }
}

// A regular file's size and whether it starts with the gzip magic; nullopt for a pipe or
// standard input, whose size is unknown.
struct FileShape {
    std::uint64_t size;
    bool gzip;
};
std::optional<FileShape> shapeOf(const std::string& path) {
    std::error_code error;
    if (path == kStandardInputPath || !fs::is_regular_file(path, error)) return std::nullopt;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    char magic[2] = {};
    file.read(magic, 2);
    return FileShape{size, file && magic[0] == '\x1f' && magic[1] == '\x8b'};
}

// The size of a plain file's content, for showing progress; 0 when unknown (a pipe, gzip).
std::uint64_t contentSize(const std::string& path) {
    const std::optional<FileShape> shape = shapeOf(path);
    return shape && !shape->gzip ? shape->size : 0;
}

// What the numbering is checked against: the reads file, an earlier call's read_ids.tsv, or
// the first input.
struct Reference {
    std::string name;   // as messages show it; empty until known
    std::string first;  // its first read's name
    std::uint64_t reads = 0;
};

// "clu.tsv: 9 reads in 3 clusters; 1 not in the reference (first: "x"); lacks 2 of its 10
// reads", or an error when the input shares no read with the reference.
std::string summaryOf(const std::string& path, const InputCounts& counts,
                      const Reference& reference) {
    std::string line =
        path + ": " + plural(counts.reads, "read") + " in " + plural(counts.clusters, "cluster");
    if (reference.name.empty()) return line + " (the reference)";
    if (counts.reads > 0 && reference.reads > 0 && counts.referenceReadsSeen == 0) {
        throw InputError(path, "no read in common with the reference, " + reference.name +
                                   ": here " + quoteBytes(counts.firstRead) + ", there " +
                                   quoteBytes(reference.first) +
                                   "; do both name reads the same way?");
    }
    line += "; " + std::to_string(counts.outsideReference) + " not in the reference";
    if (counts.outsideReference > 0) line += " (first: " + quoteBytes(counts.firstOutside) + ")";
    line += "; lacks " + std::to_string(reference.reads - counts.referenceReadsSeen) + " of its " +
            plural(reference.reads, "read");
    return line;
}

// The reference holds no reads: the same error as an input that shares none with it.
constexpr const char* kEmptyReference =
    "holds no reads, so no input can share a read with it (the reference is the first input, "
    "or the --reads or --read-ids file)";

// The name that summaries and progress give an input: its NAME when the user gave one, else
// the path as typed ("standard input" for "-").
std::string shownName(const Input& input, const ByteSource& source) {
    return input.name.empty() ? source.name : input.name;
}

int run(Options& options, TerminationSignals& signals) {
    OutputFolder folder(options.outDir);
    signals.onSignal([&folder] { folder.abandon(); });
    if (folder.completedCommits() > 0) {
        printError(fileMessage(options.outDir, 0,
                               "completed the outputs of an earlier call that was stopped while "
                               "moving them into place"));
    }
    checkOutputsAgainstInputs(options, folder);

    Progress progress;
    OutputFile readIds(folder.stagingPath(kReadIdsName), folder.finalPath(kReadIdsName));
    ReadNames names(&readIds);
    Reference reference;
    if (options.reads || options.readIds) {
        const std::string& path = options.reads ? *options.reads : *options.readIds;
        const ByteSource source = openInput(path);
        progress.start("reading " + source.name, contentSize(path));
        const ByteReader read = progress.counting(readAhead(source.read));
        reference.first = options.reads ? readReadNames(read, source.name, names)
                                        : readEarlierReadIds(read, source.name, names);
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

    std::vector<std::string> written;
    for (const Input& input : options.inputs) {
        const ByteSource source = openInput(input.path);
        const std::string shown = shownName(input, source);
        ClusteringBuilder builder(
            names,
            NameRules{options.reads.has_value(), reference.reads, options.reads.value_or("")},
            input.format, source.name);
        progress.start("reading " + shown, contentSize(input.path));
        const InputNotes notes =
            parseAndNumber(input.format, progress.counting(readAhead(source.read)), source.name,
                           options.header, builder);
        progress.clear();
        const Clustering clustering = builder.finish();
        if (notes.headerLine > 0) {
            printError(source.name + ":" + std::to_string(notes.headerLine) +
                       ": skipped as a header: " + quoteBytes(notes.header) +
                       " (--no-header reads it as data)");
        }
        warnAbout(shown, input, notes, clustering);
        if (reference.name.empty() && builder.counts().reads == 0) {
            throw InputError(source.name, kEmptyReference);
        }
        printError(summaryOf(shown, builder.counts(), reference));
        if (reference.name.empty()) {
            reference.name = shown;
            reference.first = builder.counts().firstRead;
            reference.reads = names.size();
        }
        OutputFile output(folder.stagingPath(input.output), folder.finalPath(input.output));
        writeClusters(output, clustering);
        output.finish();
        written.push_back(input.output);
    }
    readIds.finish();
    written.push_back(kReadIdsName);
    folder.commit(written);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // First, before any thread starts, so that every thread leaves these signals to the
    // watcher, which removes what the call wrote before it ends.
    TerminationSignals signals;
    std::ios::sync_with_stdio(false);
    try {
        auto parsed = parseArguments(argc, argv);
        if (!parsed) return std::cout.flush() ? 0 : 1;
        Options options = std::move(*parsed);
        nameOutputs(options);
        return run(options, signals);
    } catch (const UsageError& error) {
        printError(error.message);
        std::cerr << "Try '" << kProgram << " --help' for more information.\n";
        return 2;
    } catch (const FileError& error) {
        printError(error.what());
    } catch (const std::length_error& error) {
        printError(error.what());
    } catch (const std::bad_alloc&) {
        printError("out of memory");
    }
    return 1;
}
