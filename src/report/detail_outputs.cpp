#include "report/detail_outputs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <future>
#include <optional>

#include "io/escape.hpp"
#include "io/file_error.hpp"
#include "io/open_input.hpp"
#include "output/output_target.hpp"
#include "util/thread_start.hpp"
#include "writing/per_cluster_table.hpp"
#include "writing/report_page.hpp"

namespace clusterscore::report {

namespace {

// What the page says of the call of `options`.
PageCall pageCallOf(const Options& options) {
    PageCall call{options.commandLine, {}};
    if (options.inputs.empty()) return call;
    const Input& reference = options.inputs[0];
    const FormatEntry& format = formatEntry(reference.format);
    call.reference = std::string(format.name) + ":" + reference.path;
    if (format.truthTable) {
        const TableRules& rules = options.table;
        const bool named = !rules.readColumn.empty();
        // The labels stand in the other of a truth table's two columns.
        call.reference += ", reads from column " +
                          (named ? rules.readColumn : std::to_string(format.readColumn)) +
                          ", labels from column " +
                          (named ? rules.labelColumn : std::to_string(3 - format.readColumn));
        if (rules.header == HeaderRule::skip) call.reference += ", first line skipped";
        if (rules.header == HeaderRule::keep) call.reference += ", first line read as data";
    }
    return call;
}

// The bytes of an existing output read to tell whether an earlier call wrote it.
constexpr std::size_t kRecognisedWithin = 1024;

bool isEarlierTable(const std::string& start) {
    return start.starts_with(kPerClusterHeader);
}

bool isEarlierPage(const std::string& start) {
    return start.starts_with("<!DOCTYPE html>") &&
           (start.find(kPageGeneratorMark) != std::string::npos ||
            start.find(kPageTitleMark) != std::string::npos);
}

// An output of the call, as it stands before anything is written.
struct PlannedOutput {
    std::string path;
    std::string_view option;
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
void checkReplaceable(const PlannedOutput& output, bool (*isEarlier)(const std::string&),
                      std::string_view earlier, bool force) {
    if (force || output.where.kind != TargetKind::regular) return;
    std::error_code error;
    if (std::filesystem::file_size(output.path, error) == 0 && !error) return;
    if (isEarlier(fileStart(output.path, kRecognisedWithin))) return;
    throw UsageError{std::string(output.option) + " " + quoteBytes(output.path) +
                     " would replace a file that is not " + std::string(earlier) +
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

// Appends the file at `path` to `out`.
void appendFile(const std::string& path, const std::string& shown, OutputFile& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw outputSystemError(shown, errno);
    std::string block(std::size_t{1} << 20, '\0');
    for (;;) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            throw outputSystemError(shown, error);
        }
        if (got == 0) break;
        out.appendBlock(std::string_view(block.data(), static_cast<std::size_t>(got)));
    }
    ::close(fd);
}

}  // namespace

DetailOutputs::DetailOutputs(const Options& options, StagedOutputs& staged)
    : tablePath_(options.perClusterPath),
      gzip_(compressedPath(options.perClusterPath)),
      staged_(staged) {
    const std::size_t runs = options.inputs.size() - 1;
    std::optional<PlannedOutput> table, page;
    if (!options.perClusterPath.empty())
        table = {options.perClusterPath, "--per-cluster", examineTarget(options.perClusterPath)};
    if (!options.htmlPath.empty())
        page = {options.htmlPath, "--html", examineTarget(options.htmlPath)};
    if (table) checkNotAnInput(*table, options.inputs);
    if (page) checkNotAnInput(*page, options.inputs);
    if (table && page && sameFile(*table, *page)) {
        throw UsageError{"--per-cluster " + quoteBytes(table->path) + " and --html " +
                         quoteBytes(page->path) + " name the same file: give each its own"};
    }
    if (table)
        checkReplaceable(*table, isEarlierTable, "an earlier per-cluster table", options.force);
    if (page) checkReplaceable(*page, isEarlierPage, "an earlier report page", options.force);
    if (!options.perClusterPath.empty()) {
        table_ = staged.create(options.perClusterPath);
        table_->append(perClusterHead(gzip_));
        parts_.resize(runs);
    }
    if (!options.htmlPath.empty()) {
        page_ = staged.create(options.htmlPath);
        pageCall_ = pageCallOf(options);
        pictures_.resize(runs);
    }
}

DetailSink DetailOutputs::sinkFor(std::size_t run, const std::string& name,
                                  const ClusterNames& referenceNames, const ClusterNames& runNames,
                                  unsigned threads) {
    if (!wanted()) return {};
    // The first run's rows go into the table itself, every other run's into a part of its own,
    // made side by side with the others' and finished and let go once the run's rows are
    // written. Blocks go past the files' buffers, so that the rows hold no more memory than the
    // blocks in flight, while the comparison that they are written beside holds its most.
    auto part = std::make_shared<std::unique_ptr<OutputFile>>();
    const auto writer = [this, run, part]() -> std::function<void(std::string_view)> {
        if (run == 0) return [this](std::string_view block) { table_->appendBlock(block); };
        return [part](std::string_view block) { (*part)->appendBlock(block); };
    };
    DetailSink sink;
    if (table_) {
        sink.referenceRows = [=, this, &referenceNames,
                              &runNames](const ReferenceProgress& progress) {
            if (run > 0) *part = staged_.scratch(tablePath_);
            writeReferenceRows(progress, name, referenceNames, runNames, gzip_, threads, writer());
        };
    }
    sink.detail = [=, this, &referenceNames, &runNames](const ComparisonDetail& detail) {
        // What the page draws is taken beside the table, mostly the writing of its file.
        std::future<void> drawn;
        if (page_ && run < kDetailedRuns) {
            drawn = asyncOrDeferred(threads > 1, [&] {
                RunPictures pictures = picturesOf(detail, referenceNames, runNames);
                const std::lock_guard lock(mutex_);
                pictures_[run] = std::move(pictures);
            });
        }
        if (table_) {
            writeRunRows(detail, name, referenceNames, runNames, gzip_, threads, writer());
            if (run > 0) {
                (*part)->finish();
                const std::lock_guard lock(mutex_);
                parts_[run] = (*part)->path();
                part->reset();
            }
        }
        if (drawn.valid()) drawn.get();
    };
    return sink;
}

void DetailOutputs::finish(const ReferenceSummary& reference, const std::vector<RunRow>& rows) {
    if (table_) {
        for (std::size_t run = 1; run < parts_.size(); ++run) {
            if (!parts_[run].empty()) appendFile(parts_[run], tablePath_, *table_);
        }
        table_->finish();
    }
    if (page_) {
        page_->append(reportPage(reference, rows, pictures_, pageCall_));
        page_->finish();
    }
}

}  // namespace clusterscore::report
