/*
 * Turns the arguments of a clusterscore-report call into `Options`, or prints the help or version
 * and yields nothing. Operands and lines of a runs list both pass through `parseInput`, and they
 * collect in one vector whose first element is the reference, so its order matters to everything
 * after it. Options are read to the end before the runs list is opened, and checks that involve
 * several arguments come after that, when all inputs are known. A refused command line leaves as a
 * thrown `UsageError`. The rest of the code here is the help text, cut into pieces so that
 * generated lines can stand between them.
 */
#include "report/arguments.hpp"

#include <string>
#include <string_view>

#include "comparing/report_columns.hpp"
#include "io/escape.hpp"
#include "io/file_error.hpp"
#include "io/given_files.hpp"
#include "io/open_input.hpp"
#include "io/program.hpp"
#include "names/format_table.hpp"
#include "names/format_words.hpp"
#include "names/table_options.hpp"
#include "util/available_cores.hpp"
#include "writing/multiqc_table.hpp"

namespace clusterscore::report {

namespace {

// The help is printed in the order head, format lines, options, table options, options' end,
// columns, tail. Each piece supplies its own line feeds, so this one must end right after
// "Formats:" and its line feed for the generated lines to follow directly.
constexpr std::string_view kUsageHead =
    R"(Usage: clusterscore-report [OPTIONS] REFERENCE RUN...

Scores every RUN against REFERENCE and prints one row per run: the sensitivity, precision and
F-measure that clusterscore prints, and the metrics that papers report. Each input is
[NAME=][FORMAT:]FILE; FILE may be gzip-compressed, and "-" reads standard input (one input at
most). An argument that names an existing file is that file, whatever '=' or ':' it holds.
Reads are matched by name across all inputs of the call, in memory.

Formats:
)";
// The formats' lines, from the table, stand between the two.
constexpr std::string_view kUsageOptions =
    R"(NAME names the run in the report (default: FILE as given).

Options:
  -f, --format FORMAT  tsv (the default: a header line, then a row per run, tab-separated),
                       json ({"reference": {...}, "runs": [{...}, ...]}, where the
                       reference's "reads" counts its distinct reads and a run's its
                       memberships, repeats included) or text (aligned columns, for a
                       terminal)
  -t, --threads N      read and score on N threads (default: one per core it may use)
      --per-cluster FILE
                       write a table of every cluster of both sides of every run to FILE
                       (gzip-compressed when FILE ends in .gz): where each cluster's reads
                       went, for finding the clusters a run splits or merges
      --html FILE      write a report page to FILE: the table, charts of the scores, of
                       recovery by cluster size, of the largest reference clusters' splits
                       and of the run clusters that merge the most; one file, no network
  -o, --output FILE    write the table of runs to FILE, whole, instead of standard output
                       ("-", the default)
      --multiqc FILE   write the table as MultiQC custom content to FILE too, its name ending
                       in _mqc.tsv or _mqc.json, as MultiQC looks for them
      --runs-from FILE read more runs from FILE ("-": standard input), one
                       [NAME=][FORMAT:]FILE a line, after those given here; blank lines and
                       lines starting with # are skipped, and each FILE is found from the
                       current directory, as here, not from FILE's
  -q, --quiet          say only warnings and errors on standard error: no line per input,
                       no notes, no progress
      --force          let -o, --multiqc, --per-cluster and --html replace a file that is not
                       an earlier output of the same option
  -r, --reads FILE     the reads of the call: a FASTA or FASTQ file (gzip or not), each read
                       the first word of a header; an input that names a read outside it is
                       an error, and lacks counts the reads of FILE that the run does not
                       list, the reference's and those the reference lacks too
)";

// Kept apart from the other options because `kTableOptionsHelp` is printed just before it. The
// empty line at its end separates the options from the "Columns:" heading.
constexpr std::string_view kUsageOptionsEnd = R"(  -h, --help           show this help and exit
      --version        show the version and exit

)";

// The raw string opens with a line feed, which gives the empty line between the last column's
// description and this text.
constexpr std::string_view kUsageTail = R"(
sensitivity, precision and f_measure are as clusterscore prints them for the two files
converted by one clusterscore-convert call. ari to fmi are as scikit-learn defines them
(adjusted_rand_score, homogeneity_completeness_v_measure, normalized_mutual_info_score and
adjusted_mutual_info_score with the arithmetic mean, fowlkes_mallows_score), taken over the
reference's distinct reads, each in its first cluster:
a reference read that the run lacks is a cluster of its own in the run, and a run read that
the reference lacks is left out (it is counted in extra).

Per-cluster columns: run, side (reference or run), cluster (the truth label, the
representative's name, the CD-HIT or --uc cluster number, the read's name for a --uc N
record, or for a cluster file its 0-based line among the non-empty lines), size (distinct
reads), best (the other side's cluster sharing the most reads, the first in file order on a
tie, empty if none), overlap (reads shared with best), partners (the other side's clusters it
shares reads with) and lacking (its reads that the other side does not list). Summed over a
run's reference rows, overlap is the sum behind its sensitivity; over its run rows, the sum
behind its precision.

Files given to -o, --multiqc, --per-cluster and --html appear whole when the call succeeds,
all of them before the table of runs is printed, and are left as they were when it fails or
is stopped.
Each replaces an earlier output of its option, or an empty file; any other file only with
--force. A FIFO, a device or /dev/stdout is written in place once the rest is done.

Standard error gets one line per input (none with -q); a run's line names its first read
that the reference lacks and the first reference read it lacks.
An input error, an empty reference, an empty run, or a run that shares no read with the
reference fails the call, and nothing is printed on standard output. A truth table given after
a tool's output gets a warning: the first input is the reference.

Exit status: 0 on success (and for --help and --version), 1 on an input or output error (a
--runs-from list that cannot be read too), 2 on a usage error (a bad line of a --runs-from
list too), 128+N when stopped by signal N, with every file to write left as it was.

Examples:
  clusterscore-report truth:truth.tsv cdhit:run.clstr uc:run.uc mmseqs:clu.tsv
  clusterscore-report -q -o scores.tsv --multiqc scores_mqc.tsv truth:truth.tsv \
      --runs-from runs.txt
)";

// The columns, each with its line from comparing/report_columns.hpp, laid out as the options
// are: the line from the 24th character on, wrapped by words before the 95th.
std::string columnsHelp() {
    // These two must agree with the hand-laid option lines of the usage text, whose descriptions
    // also start after 23 characters.
    constexpr std::size_t kIndent = 23;
    constexpr std::size_t kWidth = 94;
    std::string out = "Columns:\n";
    for (const ReportColumn& column : reportColumns()) {
        std::string line = "  " + std::string(column.name);
        // At least two spaces must separate a name from its description. With the two leading
        // spaces, a name of 19 characters gives 21 + 2 = 23 and stays on the line; one of 20 gives
        // 24, so it gets a line of its own and the description starts on the next.
        if (line.size() + 2 > kIndent) {
            out += line + '\n';
            line.clear();
        }
        // Pads a short name, or the line just emptied, to the same width, so the description
        // starts in one column either way.
        line.resize(kIndent, ' ');
        bool lineHasWords = false;
        std::string_view words = column.description;
        while (!words.empty()) {
            const std::size_t space = words.find(' ');
            const std::string_view word = words.substr(0, space);
            // `find` gives npos at the last word, and npos + 1 would wrap to 0 and remove nothing,
            // so the loop would not end; the whole remainder is removed instead.
            words.remove_prefix(space == std::string_view::npos ? words.size() : space + 1);
            // The added 1 is the space before the word: a line of 90 characters takes a word of 3
            // (94) but not one of 4 (95). The `lineHasWords` test lets a word too long for any
            // line stand whole on its own, rather than leave a line of nothing but padding before
            // it.
            if (lineHasWords && line.size() + 1 + word.size() > kWidth) {
                out += line + '\n';
                line.assign(kIndent, ' ');
                lineHasWords = false;
            }
            line.append(lineHasWords ? " " : "").append(word);
            lineHasWords = true;
        }
        // The loop prints a line only when it wraps, so the last one is still pending here.
        out += line + '\n';
    }
    return out;
}

// For a NAME that `parseInput` cuts out, only the first half can fail: the name was taken because
// its '=' comes before any '/', which is why the error there speaks of an empty name alone.
bool isFileName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos;
}

// An input together with how it was written. `argument` keeps the user's full text for messages,
// since `input` holds it already split; `named` tells a chosen name from the default one, which
// `input.name` alone cannot show.
struct GivenInput {
    Input input;
    std::string argument;
    bool named = false;  // with NAME=
};

// Takes NAME= off the front, then FORMAT:, and what remains is the path. "a=truth:t.tsv" has '='
// at 1 and ':' at 7, so the name is "a"; in the rest, "truth:t.tsv", the prefix "truth" sets the
// format and "t.tsv" is the path. In "uc:a=b" the ':' comes first, so there is no name and the
// path is "a=b".
GivenInput parseInput(std::string_view argument) {
    GivenInput given{{}, std::string(argument)};
    Input& input = given.input;
    std::string_view rest = argument;
    // A file that exists is taken whole; NAME= counts only where it stands before a format or a
    // plain file name without '/'.
    const std::size_t equals = rest.find('=');
    const std::size_t colon = rest.find(':');
    const std::size_t slash = rest.find('/');
    // A '/' or ':' that is absent is npos, the largest value, so both comparisons hold without a
    // test of their own. "./a=b.txt" has its '/' at 1 and its '=' at 3, so it fails and stays a
    // path.
    if (!namesExistingFile(given.argument) && equals != std::string_view::npos && equals < slash &&
        equals < colon) {
        const std::string_view name = rest.substr(0, equals);
        if (!isFileName(name)) {
            throw UsageError{"run name " + quoteBytes(name) + " in " + quoteBytes(argument) +
                             " is empty: write NAME=FILE or NAME=FORMAT:FILE"};
        }
        input.name = name;
        given.named = true;
        rest.remove_prefix(equals + 1);
    }
    // Searched again because `rest` may have lost its NAME=, which moves the offsets.
    const std::size_t at = rest.find(':');
    // The disk is asked again about what is left: after NAME= it is a different string from the
    // one tested above, and an existing file whose name holds a ':' must keep it.
    if (at != std::string_view::npos && !namesExistingFile(std::string(rest))) {
        const std::string_view prefix = rest.substr(0, at);
        if (const FormatEntry* format = formatEntryNamed(prefix, true)) {
            input.format = format->format;
            rest.remove_prefix(at + 1);
        } else if (looksLikeFormatWord(prefix)) {
            // Only a prefix that resembles a format is refused. With any other, the ':' is taken
            // as part of the file's name and `rest` goes on unchanged, with no format set.
            throw UsageError{unknownFormatMessage(prefix, true)};
        }
    }
    // Catches an empty argument as well as one that ends after its prefix, such as "a=" or
    // "truth:".
    if (rest.empty()) throw UsageError{"no file in " + quoteBytes(argument)};
    input.path = rest;
    // Done after the prefix is removed, so "truth:t.tsv" is listed as "t.tsv", not with its
    // format. A name given with NAME= is never empty here, so an empty one means that none was
    // given.
    if (input.name.empty())
        input.name = input.path == kStandardInputPath ? kStandardInputName : input.path;
    return given;
}

// What the call should be told of its inputs before they are read: a pipe listed by its
// descriptor's path, and one file given twice.
std::vector<std::string> inputNotes(const std::vector<GivenInput>& given) {
    std::vector<std::string> notes;
    for (const GivenInput& each : given) {
        // A pipe that was given a name is already listed under it, so the advice would have no
        // use.
        if (each.named || !isDescriptorPath(each.input.path)) continue;
        // Looked up so that the suggested argument shows the format that this input already has.
        const std::string_view format = formatEntry(each.input.format).name;
        notes.push_back("note: the pipe " + quoteBytes(each.input.path) +
                        " (such as <(zcat run.gz)) is listed as " + quoteBytes(each.input.name) +
                        ": to name it, write NAME=FORMAT:<(...), e.g. run1=" + std::string(format) +
                        ":<(...)");
    }
    // Filled in the order of `given`, so that the indices in the result of `repeatedFiles` can be
    // used on `given` below.
    std::vector<std::string> paths;
    for (const GivenInput& each : given)
        paths.push_back(each.input.path);
    for (const RepeatedFile& repeated : repeatedFiles(paths)) {
        const std::string& first = given[repeated.earlier].argument;
        const std::string& second = given[repeated.later].argument;
        // Index 0 is the reference, so a pair whose earlier member is 0 is a run scored against
        // itself; any other pair is two runs.
        notes.push_back(repeated.earlier == 0
                            ? "warning: the reference " + quoteBytes(first) + " and the run " +
                                  quoteBytes(second) +
                                  " are one file: the run is scored against itself"
                            : "warning: runs " + quoteBytes(first) + " and " + quoteBytes(second) +
                                  " are one file: it is read and scored twice");
    }
    return notes;
}

// The match is exact and case-sensitive: "TSV" is refused.
OutputFormat outputFormatNamed(const std::string& name) {
    if (name == "tsv") return OutputFormat::tsv;
    if (name == "json") return OutputFormat::json;
    if (name == "text") return OutputFormat::text;
    throw UsageError{"unknown --format " + quoteBytes(name) + " (expected tsv, json or text)"};
}

// Returns at least 1, which leaves 0 free to mean in `Options` that no number was given. Signs,
// spaces and other characters that are not digits are refused; leading zeros are accepted, so "08"
// is 8.
unsigned threadsNamed(const std::string& text) {
    unsigned threads = 0;
    for (const char c : text) {
        // The size is tested before the next digit is added, so the product cannot overflow. The
        // largest number accepted is 100009: after five digits the value is 10000, which still
        // passes. "100010" is refused at its last digit, when the value is 10001.
        if (c < '0' || c > '9' || threads > 10000) {
            throw UsageError{"--threads takes a number of threads from 1, not " + quoteBytes(text)};
        }
        threads = threads * 10 + static_cast<unsigned>(c - '0');
    }
    // Reached with 0 by "0", by "000" and by an empty text, for which the loop does not run.
    if (threads == 0) {
        throw UsageError{"--threads takes a number of threads from 1, not " + quoteBytes(text)};
    }
    return threads;
}

// The file that --multiqc names, refused where MultiQC would not look for it.
std::string multiqcPathNamed(const std::string& path) {
    if (multiqcFormOf(path)) return path;
    // Builds the name that the message suggests. The endings are tried once each in this order,
    // with "_mqc" last so that it is found once the extension is gone: "scores_mqc.txt" becomes
    // "scores_mqc", then "scores", and the suggestion is "scores_mqc.tsv".
    std::string stem = path;
    for (const std::string_view ending : {".tsv", ".json", ".txt", "_mqc"}) {
        // The size test keeps the stem from becoming empty when the path is nothing but an ending.
        if (stem.ends_with(ending) && stem.size() > ending.size())
            stem.resize(stem.size() - ending.size());
    }
    throw UsageError{"--multiqc " + quoteBytes(path) +
                     ": MultiQC reads a table only from a file whose name ends in _mqc.tsv or "
                     "_mqc.json: give, say, " +
                     quoteBytes(stem + "_mqc.tsv")};
}

// The runs that --runs-from lists, each read as an argument, after `given`.
void addListedRuns(const std::string& listPath, RunsListReader readList,
                   std::vector<GivenInput>& given) {
    // The name of the list as messages show it: standard input gets its words instead of "-".
    const std::string shown = listPath == kStandardInputPath ? kStandardInputName : listPath;
    for (const ListedRun& listed : readList(listPath)) {
        try {
            given.push_back(parseInput(listed.argument));
        } catch (const UsageError& error) {
            // The same error is thrown again with the list and the line in front, since the user
            // did not type this argument on the command line. Only `UsageError` is caught; what
            // `readList` throws passes through.
            throw UsageError{fileMessage(shown, listed.line, error.message)};
        }
        // Tested after parsing, because a "-" may stand behind a NAME= or FORMAT: prefix and shows
        // only in the path.
        if (listPath == kStandardInputPath && given.back().input.path == kStandardInputPath) {
            throw UsageError{fileMessage(shown, listed.line,
                                         "\"-\" reads standard input, which holds this list: "
                                         "give the run's file")};
        }
    }
}

// An empty path must be refused because in `Options` it means that the option was not given, so
// the file would silently not be written. `option` is the option's name for the message.
std::string outputPathNamed(const std::string& path, std::string_view option) {
    if (path.empty() || path == kStandardInputPath) {
        throw UsageError{std::string(option) + " takes the path of a file to write, not " +
                         quoteBytes(path) + " (the table of runs goes to standard output)"};
    }
    return path;
}

}  // namespace

// Arguments are handled from left to right, and a help or version request returns at once: a bad
// argument before it still throws, while one after it is never looked at. When an option that
// takes a value is repeated, the last value holds.
std::optional<Options> parseArguments(int argc, char** argv, std::ostream& out,
                                      RunsListReader readList) {
    Options options;
    options.commandLine.assign(argv, argv + argc);
    CommandLine line(argc, argv);
    // Operands in command-line order, wherever they stand among the options; the first becomes the
    // reference.
    std::vector<GivenInput> given;
    std::string runsFrom;  // --runs-from: none when empty
    while (line.next()) {
        const std::string_view argument = line.argument();
        if (line.isOperand()) {
            given.push_back(parseInput(argument));
        } else if (argument == "-h" || argument == "--help") {
            out << kUsageHead << formatsHelp(true) << kUsageOptions << kTableOptionsHelp
                << kUsageOptionsEnd << columnsHelp() << kUsageTail;
            return std::nullopt;
        } else if (argument == "--version") {
            out << versionLine("clusterscore-report");
            return std::nullopt;
        } else if (line.isOption("-f", "--format")) {
            options.output = outputFormatNamed(line.value("--format"));
        } else if (line.isOption("-t", "--threads")) {
            options.threads = threadsNamed(line.value("--threads"));
        } else if (line.isOption("", "--per-cluster")) {
            options.perClusterPath = outputPathNamed(line.value("--per-cluster"), "--per-cluster");
        } else if (line.isOption("", "--html")) {
            options.htmlPath = outputPathNamed(line.value("--html"), "--html");
        } else if (line.isOption("-o", "--output")) {
            const std::string path = line.nonEmptyValue("--output", "a file, or \"-\"");
            // "-" is stored as the empty path, which stands for standard output, so a later "-o -"
            // also undoes an earlier "-o FILE".
            options.tablePath = path == kStandardInputPath ? "" : path;
        } else if (line.isOption("", "--multiqc")) {
            options.multiqcPath = multiqcPathNamed(line.value("--multiqc"));
        } else if (line.isOption("", "--runs-from")) {
            // Only remembered here. The list is read after the loop, so that its runs follow
            // operands that come after this option, and so that a --reads given later is known
            // when standard input is checked.
            runsFrom = line.nonEmptyValue("--runs-from", "a file, or \"-\"");
        } else if (argument == "-q" || line.isFlag("--quiet")) {
            options.quiet = true;
        } else if (line.isOption("-r", "--reads")) {
            options.reads = line.nonEmptyValue("--reads", "a file");
        } else if (line.isFlag("--force")) {
            options.force = true;
        } else if (!readTableOption(line, options.table)) {
            // `readTableOption` is asked last, so an argument gets here only when neither the
            // tests above nor that function took it.
            throw UsageError{"unknown option " + quoteBytes(argument)};
        }
    }
    if (!runsFrom.empty()) {
        // Without this, the first run of the list would land at index 0 and be taken for the
        // reference.
        if (given.empty()) {
            throw UsageError{"no reference given: give REFERENCE before --runs-from's runs"};
        }
        // Done before the list is read, so that a call that claims standard input twice is refused
        // before any of it is consumed. The --reads test can sit inside the loop because `given`
        // has at least one element here.
        for (const GivenInput& each : given) {
            if (runsFrom == kStandardInputPath &&
                (each.input.path == kStandardInputPath || options.reads == kStandardInputPath)) {
                throw UsageError{
                    "standard input (\"-\") can be read only once: --runs-from - "
                    "reads the list of runs from it, so give no input or --reads \"-\""};
            }
        }
        addListedRuns(runsFrom, readList, given);
    }
    for (const GivenInput& each : given)
        options.inputs.push_back(each.input);
    // A reference and one run are the least that can be scored. If --runs-from was given, the
    // reference exists by now, so falling short means that the list was empty.
    if (options.inputs.size() < 2) {
        throw UsageError{options.inputs.empty() ? "no input given: give REFERENCE RUN..."
                         : runsFrom.empty()     ? "no run given: give REFERENCE RUN..."
                                            : "no run given: the list of --runs-from holds none"};
    }
    // Holds the formats that inputs were given, skipping inputs with none set, so an empty vector
    // means that every input is read as a cluster file.
    std::vector<InputFormat> formats;
    int standardInputs = 0;
    for (const Input& input : options.inputs) {
        if (input.format) formats.push_back(*input.format);
        standardInputs += input.path == kStandardInputPath;
    }
    // The reads file counts as one more reader of standard input, so "-" for it and for one input
    // already makes 2.
    standardInputs += options.reads == kStandardInputPath;
    checkTableOptions(options.table, formats);
    // Reads are matched to the file by name, so at least one input must have names; a mix with
    // cluster files passes this check.
    if (!options.reads.empty() && formats.empty()) {
        throw UsageError{
            "--reads gives the reads that inputs name, and every input is a cluster "
            "file, whose reads are numbers: give the inputs that name their reads "
            "(e.g. truth:FILE, cdhit:FILE), or number them by the reads file with "
            "clusterscore-convert --reads"};
    }
    if (standardInputs > 1) {
        throw UsageError{
            "standard input (\"-\") can be read only once: give \"-\" for one input at most"};
    }
    // Both paths are empty when neither option is given, so equality alone would refuse an
    // ordinary call.
    if (!options.perClusterPath.empty() && options.perClusterPath == options.htmlPath) {
        throw UsageError{"--per-cluster and --html were given the same file " +
                         quoteBytes(options.htmlPath) + ": give each its own"};
    }
    // `threadsNamed` never returns 0, so 0 here means that --threads was absent.
    if (options.threads == 0) options.threads = availableCores();
    // Made from `given` rather than `options.inputs`, which lacks the original arguments and the
    // `named` flag, and made last, so that the disk is looked at for notes only when the command
    // line has passed the checks.
    options.notes = inputNotes(given);
    return options;
}

}  // namespace clusterscore::report
