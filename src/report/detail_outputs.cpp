#include "report/detail_outputs.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <future>

#include "io/escape.hpp"
#include "io/file_error.hpp"
#include "io/open_input.hpp"
#include "report/per_cluster_table.hpp"
#include "report/report_page.hpp"

namespace clusterscore::report {

namespace {

// Refuses `output` when writing it would replace one of the inputs.
void checkNotAnInput(const std::string& output, std::string_view option,
                     const std::vector<Input>& inputs) {
    for (const Input& input : inputs) {
        if (input.path == kStandardInputPath) continue;
        std::error_code error;
        if (input.path == output || std::filesystem::equivalent(input.path, output, error)) {
            throw UsageError{std::string(option) + " " + quoteBytes(output) +
                             " would replace the input " + quoteBytes(input.path) +
                             ": give it another file"};
        }
    }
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
    if (!options.perClusterPath.empty()) {
        checkNotAnInput(options.perClusterPath, "--per-cluster", options.inputs);
    }
    if (!options.htmlPath.empty()) checkNotAnInput(options.htmlPath, "--html", options.inputs);
    if (!options.perClusterPath.empty()) {
        table_ = staged.create(options.perClusterPath);
        table_->append(perClusterHead(gzip_));
        parts_.resize(runs);
    }
    if (!options.htmlPath.empty()) {
        page_ = staged.create(options.htmlPath);
        pictures_.resize(runs);
    }
}

DetailSink DetailOutputs::sinkFor(std::size_t run, const std::string& name,
                                  const ClusterNames& referenceNames, const ClusterNames& runNames,
                                  unsigned threads) {
    if (!wanted()) return {};
    return [this, run, name, &referenceNames, &runNames, threads](const ComparisonDetail& detail) {
        // What the page draws is taken beside the table, which is mostly the writing of its file.
        std::future<void> drawn;
        if (page_ && run < kDetailedRuns) {
            drawn = std::async(threads > 1 ? std::launch::async : std::launch::deferred, [&] {
                RunPictures pictures = picturesOf(detail, referenceNames, runNames);
                const std::lock_guard lock(mutex_);
                pictures_[run] = std::move(pictures);
            });
        }
        if (table_) {
            // The first run's rows go through the file's buffer, written by its own thread
            // while the next blocks are made; the other runs' parts, made side by side, go past
            // their buffers, so that each holds no more than its blocks in flight.
            if (run == 0) {
                writePerClusterRows(detail, name, referenceNames, runNames, gzip_, threads,
                                    [this](std::string_view block) { table_->append(block); });
            } else {
                // Finished and let go at once: a run's part keeps no buffers while others run.
                const std::unique_ptr<OutputFile> part = staged_.scratch(tablePath_);
                writePerClusterRows(detail, name, referenceNames, runNames, gzip_, threads,
                                    [&part](std::string_view block) { part->appendBlock(block); });
                part->finish();
                const std::lock_guard lock(mutex_);
                parts_[run] = part->path();
            }
        }
        if (drawn.valid()) drawn.get();
    };
}

void DetailOutputs::finish(const ReferenceSummary& reference, const std::vector<RunRow>& rows) {
    if (table_) {
        for (std::size_t run = 1; run < parts_.size(); ++run) {
            if (!parts_[run].empty()) appendFile(parts_[run], tablePath_, *table_);
        }
        table_->finish();
    }
    if (page_) {
        page_->append(reportPage(reference, rows, pictures_));
        page_->finish();
    }
}

}  // namespace clusterscore::report
