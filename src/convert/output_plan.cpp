#include "convert/output_plan.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "io/escape.hpp"
#include "io/given_files.hpp"
#include "io/open_input.hpp"

namespace clusterscore {

namespace {

namespace fs = std::filesystem;

std::string outputName(const Input& input) {
    if (!input.name.empty()) return input.name + ".clusters";
    if (input.path == kStandardInputPath) return "stdin.clusters";
    if (isDescriptorPath(input.path)) {
        const std::string format(formatEntry(input.format).name);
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

}  // namespace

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

}  // namespace clusterscore
