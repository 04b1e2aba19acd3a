#include "report/output_checks.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "io/escape.hpp"
#include "io/open_input.hpp"
#include "output/output_target.hpp"
#include "writing/multiqc_table.hpp"
#include "writing/per_cluster_table.hpp"
#include "writing/report_page.hpp"
#include "writing/report_table.hpp"

namespace clusterscore::report {

namespace {

// The bytes of an existing output read to tell whether an earlier call wrote it.
constexpr std::size_t kRecognisedWithin = 1024;

bool isEarlierTable(std::string_view start) {
    return start.starts_with(kPerClusterHeader);
}

bool isEarlierPage(std::string_view start) {
    return start.starts_with("<!DOCTYPE html>") &&
           (start.find(kPageGeneratorMark) != std::string::npos ||
            start.find(kPageTitleMark) != std::string::npos);
}

// An output of the call, as it stands before anything is written.
struct PlannedOutput {
    std::string path;
    std::string_view option;
    bool (*isEarlier)(std::string_view start);
    std::string_view earlier;  // what it may replace, as the refusal says it
    OutputTarget where;
};

// Refuses `output` when writing it would replace one of the inputs, or the file that an input
// reads through standard input.
void checkNotAnInput(const PlannedOutput& output, const std::vector<Input>& inputs) {
    for (const Input& input : inputs) {
        if (input.path == kStandardInputPath) {
            struct stat status {};
            if (output.where.kind == TargetKind::regular && ::fstat(0, &status) == 0 &&
                S_ISREG(status.st_mode) && status.st_dev == output.where.device &&
                status.st_ino == output.where.inode) {
                throw UsageError{std::string(output.option) + " " + quoteBytes(output.path) +
                                 " would replace standard input, which the input \"-\" reads: "
                                 "give it another file"};
            }
            continue;
        }
        std::error_code error;
        if (input.path == output.path ||
            std::filesystem::equivalent(input.path, output.path, error)) {
            throw UsageError{std::string(output.option) + " " + quoteBytes(output.path) +
                             " would replace the input " + quoteBytes(input.path) +
                             ": give it another file"};
        }
    }
}

// Refuses to replace a file that is neither empty nor an earlier output of the same option,
// unless told to (--force): a path that was meant as an input, say, after an option whose own
// file was left out.
void checkReplaceable(const PlannedOutput& output, bool force) {
    if (force || output.where.kind != TargetKind::regular) return;
    std::error_code error;
    if (std::filesystem::file_size(output.path, error) == 0 && !error) return;
    if (output.isEarlier(fileStart(output.path, kRecognisedWithin))) return;
    throw UsageError{std::string(output.option) + " " + quoteBytes(output.path) +
                     " would replace a file that is not " + std::string(output.earlier) +
                     ": give --force to replace it, or remove it first"};
}

// Whether two outputs would be written to one file: the same file where one stands, the same
// name in the same folder where none does yet. In-place targets (a device, say) may be shared.
bool sameFile(const PlannedOutput& one, const PlannedOutput& other) {
    if (one.where.kind == TargetKind::absent && other.where.kind == TargetKind::absent) {
        namespace fs = std::filesystem;
        const fs::path a(one.path), b(other.path);
        std::error_code error;
        return a.filename() == b.filename() &&
               fs::equivalent(a.parent_path().empty() ? "." : a.parent_path(),
                              b.parent_path().empty() ? "." : b.parent_path(), error);
    }
    return one.where.kind == TargetKind::regular && other.where.kind == TargetKind::regular &&
           one.where.sameFileAs(other.where);
}

}  // namespace

void checkOutputs(const Options& options) {
    std::vector<PlannedOutput> outputs;
    const auto plan = [&](const std::string& path, std::string_view option,
                          bool (*isEarlier)(std::string_view), std::string_view earlier) {
        if (!path.empty())
            outputs.push_back({path, option, isEarlier, earlier, examineTarget(path)});
    };
    plan(options.perClusterPath, "--per-cluster", isEarlierTable, "an earlier per-cluster table");
    plan(options.htmlPath, "--html", isEarlierPage, "an earlier report page");
    plan(options.tablePath, "--output", isEarlierReport, "an earlier report");
    plan(options.multiqcPath, "--multiqc", isEarlierMultiqcTable, "an earlier MultiQC table");
    for (const PlannedOutput& output : outputs)
        checkNotAnInput(output, options.inputs);
    for (std::size_t one = 0; one < outputs.size(); ++one) {
        for (std::size_t other = one + 1; other < outputs.size(); ++other) {
            const PlannedOutput &a = outputs[one], &b = outputs[other];
            if (!sameFile(a, b)) continue;
            throw UsageError{std::string(a.option) + " " + quoteBytes(a.path) + " and " +
                             std::string(b.option) + " " + quoteBytes(b.path) +
                             " name the same file: give each its own"};
        }
    }
    for (const PlannedOutput& output : outputs)
        checkReplaceable(output, options.force);
}

}  // namespace clusterscore::report
