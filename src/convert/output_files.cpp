#include "convert/output_files.hpp"

#include "io/file_error.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace clusterscore {

namespace {

[[noreturn]] void failWith(const std::string& path, int error) {
    throw outputSystemError(path, error);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Runs `fill` on a temporary file beside `path`, then renames it to `path`.
void writeFile(const std::string& path, const std::function<void(std::FILE*)>& fill) {
    const std::string temporary = path + ".part";
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(temporary.c_str(), "wb"));
    if (!file) failWith(temporary, errno);
    fill(file.get());
    const bool written = std::ferror(file.get()) == 0;
    const int writeError = errno;
    const bool closed = std::fclose(file.release()) == 0;
    const int closeError = errno;
    if (!written || !closed) {
        std::remove(temporary.c_str());
        failWith(temporary, written ? closeError : writeError);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        std::remove(temporary.c_str());
        failWith(path, error);
    }
}

}  // namespace

void writeClusterFile(const std::string& path, const Clustering& clustering) {
    writeFile(path, [&](std::FILE* file) {
        std::uint64_t start = 0;
        for (const std::uint64_t end : clustering.clusterEnd) {
            for (std::uint64_t i = start; i < end; ++i) {
                if (i > start) std::fputc(' ', file);
                std::fputs(identifierText(clustering.reads[i]).c_str(), file);
            }
            std::fputc('\n', file);
            start = end;
        }
    });
}

void writeReadIds(const std::string& path, const ReadNames& names) {
    writeFile(path, [&](std::FILE* file) {
        for (std::uint64_t number = 0; number < names.size(); ++number) {
            const auto read = static_cast<std::uint32_t>(number);
            const std::string_view name = names.name(read);
            std::fputs(identifierText(read).c_str(), file);
            std::fputc('\t', file);
            std::fwrite(name.data(), 1, name.size(), file);
            std::fputc('\n', file);
        }
    });
}

}  // namespace clusterscore
