// clusterscore-convert: turns the outputs of clustering tools, and truth tables, into cluster
// files whose read identifiers agree across every file of one call.

#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "convert/arguments.hpp"
#include "convert/conversion.hpp"
#include "convert/output_folder.hpp"
#include "convert/output_plan.hpp"
#include "io/file_error.hpp"
#include "io/program.hpp"
#include "io/progress.hpp"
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

// Opens the output folder, completing the outputs of an earlier call that was stopped while
// moving them into place, and checks the outputs against the inputs, which may make the
// folder's read_ids.tsv the one that the call continues (convert/output_plan.hpp).
void openOutputFolder(Options& options, OutputFolder& folder) {
    folder.open();
    if (folder.completedCommits() > 0) {
        printError(fileMessage(options.outDir, 0,
                               "completed the outputs of an earlier call that was stopped while "
                               "moving them into place"));
    }
    checkOutputsAgainstInputs(options, folder);
}

int run(Options& options, TerminationSignals& signals) {
    OutputFolder folder(options.outDir);
    // Told before anything exists, so that a signal at any moment removes what the call made.
    const SignalCleanup cleanup(signals, [&folder] { folder.abandon(); });
    openOutputFolder(options, folder);
    Progress progress{std::string(kProgram)};
    Conversion conversion(options, folder, progress, printError);
    if (options.reads || options.readIds) conversion.readGivenReference();
    for (const Input& input : options.inputs)
        conversion.convert(input);
    conversion.commit();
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
