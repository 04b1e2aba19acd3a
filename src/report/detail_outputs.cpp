#include "report/detail_outputs.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <future>

#include "io/file_error.hpp"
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
