#include "output/staged_outputs.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include "io/file_error.hpp"

namespace clusterscore {

namespace {

constexpr const char* kStopped = "the call was stopped";

// A hidden name beside `target` that no other call picks: eight random hexadecimal digits.
std::string stagingPathFor(const std::string& target) {
    static std::mutex mutex;
    static std::mt19937_64 random{std::random_device{}()};
    std::uint64_t draw;
    {
        const std::lock_guard lock(mutex);
        draw = random();
    }
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%08llx.part",
                  static_cast<unsigned long long>(draw & 0xffffffffu));
    const std::filesystem::path path(target);
    std::string name(1, '.');
    name += path.filename().string();
    name += suffix;
    return (path.parent_path() / name).string();
}

bool isFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Puts the file at its target by exchanging the two, where a file stands there already, and
// removes what stood there; false where there is nothing to exchange with, or the file system
// cannot. The same as renaming over the target, at once or not at all, but renaming over a
// large file on ext4 starts the write-back of the new one and drops the old one's pages inside
// the call, which takes as long as writing it (a tenth of a second for 130 MB).
bool exchangeInto(const std::string& path, const std::string& target) {
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
        return false;
    ::unlink(path.c_str());
    return true;
}

}  // namespace

StagedOutputs::~StagedOutputs() {
    abandon();
}

std::unique_ptr<OutputFile> StagedOutputs::make(const std::string& target, bool scratch) {
    const std::lock_guard guard(mutex_);
    if (settled_) throw OutputError(target, kStopped);
    if (isFolder(target)) throw OutputError(target, "is a folder; give the path of a file");
    std::string path = stagingPathFor(target);
    auto file = std::make_unique<OutputFile>(path, target);
    staged_.push_back(Staged{std::move(path), scratch ? std::string() : target});
    return file;
}

std::unique_ptr<OutputFile> StagedOutputs::create(const std::string& target) {
    return make(target, false);
}

std::unique_ptr<OutputFile> StagedOutputs::scratch(const std::string& target) {
    return make(target, true);
}

void StagedOutputs::commit() {
    const std::lock_guard guard(mutex_);
    if (settled_) throw OutputError(staged_.empty() ? "" : staged_.front().target, kStopped);
    for (const Staged& file : staged_) {
        if (!file.target.empty() && isFolder(file.target))
            throw OutputError(file.target, "is a folder; give the path of a file");
    }
    for (const Staged& file : staged_) {
        if (file.target.empty()) {
            ::unlink(file.path.c_str());
        } else if (!exchangeInto(file.path, file.target)) {
            if (::rename(file.path.c_str(), file.target.c_str()) != 0)
                throw outputSystemError(file.target, errno);
        }
    }
    settled_ = true;
}

void StagedOutputs::abandon() noexcept {
    const std::lock_guard guard(mutex_);
    if (settled_) return;
    settled_ = true;
    for (const Staged& file : staged_)
        ::unlink(file.path.c_str());
}

}  // namespace clusterscore
