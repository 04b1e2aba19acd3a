/*
 * Turns the converter's command line into an `Options`, or prints the help or version text and
 * yields nothing. `parseArguments` walks the arguments once: operands go through `parseInput`,
 * which splits them into name, format and path, and options are stored as they come. Rules that
 * concern several arguments together are checked after the walk, since options and inputs may come
 * in either order. What makes a call unusable is thrown as a `UsageError`, while a file given
 * twice only leaves a warning in the options' notes.
 */
#include "convert/arguments.hpp"

#include <algorithm>
#include <string_view>

#include "io/escape.hpp"
#include "io/given_files.hpp"
#include "io/open_input.hpp"
#include "io/program.hpp"
#include "names/format_table.hpp"
#include "names/format_words.hpp"
#include "names/table_options.hpp"

namespace clusterscore {

namespace {

// The help is printed as pieces set directly one after another, so each has to end with its own
// newline.
constexpr std::string_view kUsageHead =
    R"(Usage: clusterscore-convert [OPTIONS] [NAME=]FORMAT:FILE...

Writes one cluster file per input clustering, for clusterscore to score, numbering the reads
so that their identifiers agree across all the files written by one call. Each FILE may be
gzip-compressed; "-" reads standard input (one input at most).

Formats:
)";
// The formats' lines, from the table, stand between the two.
constexpr std::string_view kUsageOptions =
    R"(NAME=FORMAT:FILE names the output NAME.clusters (needed for a pipe such as <(zcat run.gz)).

Options:
  -o, --out-dir DIR    write the outputs into DIR, created if missing (default: .)
  -r, --reads FILE     number each read by its 0-based position in this FASTA or FASTQ file
                       (read name = first word of its header), so that separate calls agree
  -i, --read-ids FILE  number reads as the earlier call that wrote this read_ids.tsv did, new
                       reads after its last; used by default when DIR/read_ids.tsv exists
)";
// Printed straight after `kTableOptionsHelp`, so its first two lines close the list of options
// before the prose begins.
constexpr std::string_view kUsageTail = R"(  -h, --help           show this help and exit
      --version        show the version and exit
Without --reads or --read-ids, reads are numbered from 0 in order of first appearance across
the inputs, in the order given.

Outputs, in DIR: for each input, NAME.clusters, or its base name (less a .gz suffix) followed
by .clusters, and read_ids.tsv with one IDENTIFIER<TAB>NAME line per read. Identifiers past
2147483647 are written as negative numbers (signed 32-bit two's complement), as cluster
files take them.

Standard error gets one line per input: its reads and clusters, and how many of its reads the
reference (the reads file, the earlier read_ids.tsv, or else the first input) lacks, and how
many of the reference's reads it lacks (the first quoted). An input that holds no reads or
shares none with the reference is an error, and so is a reference with no reads. A truth table
given after a tool's output, and a call with no truth table, --read-ids or --reads, get a
warning. Empty lines and, in tables and --uc, lines starting with '#' are skipped; a first line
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

// Takes `run1=mmseqs:clu.tsv` apart into name `run1`, format `mmseqs` and path `clu.tsv`. Without
// a `NAME=` the name stays empty.
Input parseInput(std::string_view argument) {
    // Only the first colon separates, so a path may hold more of them: `cdhit:a:b` gives the path
    // `a:b`.
    const std::size_t colon = argument.find(':');
    if (colon == std::string_view::npos) {
        throw UsageError{"input " + quoteBytes(argument) +
                         " has no format: write FORMAT:FILE, e.g. cdhit:run.clstr"};
    }
    std::string_view prefix = argument.substr(0, colon);
    // A file of that very name is that file, which still needs its format before it.
    if (namesExistingFile(std::string(argument))) {
        // For an existing file `a:b` the hint reads `cdhit:a:b`; the file's own prefix is
        // suggested instead when it is a format's name.
        const std::string_view format = formatNamed(prefix) ? prefix : "cdhit";
        throw UsageError{"input " + quoteBytes(argument) +
                         " is the name of a file, so it has no format: write FORMAT:FILE, e.g. " +
                         std::string(format) + ":" + std::string(argument)};
    }
    std::string name;
    // Searched for in the prefix only, so an equals sign in the path is left alone. With two in
    // the prefix the first one ends the name, and the rest is looked up as a format.
    if (const std::size_t equals = prefix.find('='); equals != std::string_view::npos) {
        name = prefix.substr(0, equals);
        prefix.remove_prefix(equals + 1);
        // The name becomes a file name inside the output directory, which a slash or a dot entry
        // would lead out of. An empty one, as in `=cdhit:f`, is refused because it would look like
        // no name given.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
            throw UsageError{"output name " + quoteBytes(name) + " in " + quoteBytes(argument) +
                             " is not a file name: write NAME=FORMAT:FILE, e.g. "
                             "run1=mmseqs:clu.tsv"};
        }
    }
    // Looked up only once `NAME=` is cut off; an empty prefix, as in `:file`, is looked up like
    // any other.
    const auto format = formatNamed(prefix);
    if (!format) throw UsageError{unknownFormatMessage(prefix, false)};
    if (colon + 1 == argument.size()) throw UsageError{"no file after " + quoteBytes(argument)};
    return Input{*format, std::string(argument.substr(colon + 1)), name, {}};
}

// Inputs that name one file, which would be converted twice.
std::vector<std::string> inputNotes(const std::vector<Input>& inputs,
                                    const std::vector<std::string>& arguments) {
    // Keeps the inputs' order, so an index into `paths` is also one into `inputs` and `arguments`,
    // which must be equally long.
    std::vector<std::string> paths;
    for (const Input& input : inputs)
        paths.push_back(input.path);
    std::vector<std::string> notes;
    for (const RepeatedFile& repeated : repeatedFiles(paths)) {
        // Quotes the arguments as typed rather than the shared path, so that the two inputs can be
        // told apart by name or format.
        notes.push_back("warning: inputs " + quoteBytes(arguments[repeated.earlier]) + " and " +
                        quoteBytes(arguments[repeated.later]) +
                        " are one file: it is converted twice");
    }
    return notes;
}

}  // namespace

// An empty result means that the help or version was written to `out` and nothing is left to do.
// Arguments are handled left to right: `-h` ends the walk before later ones are looked at, but a
// bad argument ahead of it still throws. When `-o`, `-r` or `-i` is repeated, the last value
// holds.
std::optional<Options> parseArguments(int argc, char** argv, std::ostream& out) {
    Options options;
    CommandLine line(argc, argv);
    std::vector<std::string> arguments;  // each input's as given
    while (line.next()) {
        const std::string_view argument = line.argument();
        if (line.isOperand()) {
            options.inputs.push_back(parseInput(argument));
            // Added once `parseInput` has accepted the argument, in step with `options.inputs`, as
            // `inputNotes` needs.
            arguments.emplace_back(argument);
        } else if (argument == "-h" || argument == "--help") {
            out << kUsageHead << formatsHelp(false) << kUsageOptions << kTableOptionsHelp
                << kUsageTail;
            return std::nullopt;
        } else if (argument == "--version") {
            out << versionLine("clusterscore-convert");
            return std::nullopt;
        } else if (line.isOption("-o", "--out-dir")) {
            options.outDir = line.nonEmptyValue("--out-dir", "a directory");
        } else if (line.isOption("-r", "--reads")) {
            options.reads = line.nonEmptyValue("--reads", "a file");
        } else if (line.isOption("-i", "--read-ids")) {
            options.readIds = line.nonEmptyValue("--read-ids", "a file");
        } else if (!readTableOption(line, options.table)) {
            // Reached only when `readTableOption`, asked last, did not take the argument either.
            throw UsageError{"unknown option " + quoteBytes(argument)};
        }
    }
    if (options.inputs.empty()) throw UsageError{"no input given"};
    // Gathered after the walk, so that a table option is checked against every input's format,
    // including those given after it.
    std::vector<InputFormat> formats;
    for (const Input& input : options.inputs)
        formats.push_back(input.format);
    checkTableOptions(options.table, formats);
    if (options.reads && options.readIds) {
        throw UsageError{"--reads and --read-ids both fix the numbering: give one of them"};
    }
    // Each comparison adds 0 or 1, and an option that was not given compares unequal. For example,
    // `-r - cdhit:-` counts 1 here and 1 in the loop below, and is refused.
    int standardInputs =
        (options.reads == kStandardInputPath) + (options.readIds == kStandardInputPath);
    for (const Input& input : options.inputs)
        standardInputs += input.path == kStandardInputPath;
    if (standardInputs > 1) {
        throw UsageError{
            "standard input (\"-\") can be read only once: give \"-\" for one "
            "input at most"};
    }
    // Comes after the standard input check, so two inputs of `-` have already been refused and are
    // not reported as a repeated file.
    options.notes = inputNotes(options.inputs, arguments);
    return options;
}

}  // namespace clusterscore
