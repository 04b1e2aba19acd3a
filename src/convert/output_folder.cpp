#include "convert/output_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "io/file_error.hpp"

namespace clusterscore {

namespace {

namespace fs = std::filesystem;

// In a staging folder: the mark that its commit began, and the files that it replaces.
constexpr const char* kCommitMark = ".commit";
constexpr const char* kReplaced = ".replaced";

constexpr const char* kStopped = "the call was stopped before its outputs were moved into place";

bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 || errno != ENOENT;
}

void removeTree(const std::string& path) noexcept {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// Removes, deepest first, the folders of `created` that are empty.
void removeCreated(const std::vector<std::string>& created) noexcept {
    for (auto folder = created.rbegin(); folder != created.rend(); ++folder)
        ::rmdir(folder->c_str());
}

// The folders of `path` that do not exist yet, outermost first.
std::vector<std::string> missingFolders(const std::string& path) {
    std::vector<std::string> missing;
    for (fs::path folder = path; !folder.empty() && !exists(folder.string());
         folder = folder.parent_path()) {
        missing.insert(missing.begin(), folder.string());
        if (folder == folder.parent_path()) break;
    }
    return missing;
}

// Moves into `folder` every output that the staging folder `staging` still holds, as the call
// that made it would have done had it not been killed.
void completeCommit(const std::string& folder, const std::string& staging) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(staging, error)) {
        const std::string name = entry.path().filename().string();
        if (name == kCommitMark || name == kReplaced) continue;
        const std::string target = (fs::path(folder) / name).string();
        if (::rename(entry.path().c_str(), target.c_str()) != 0) {
            throw outputSystemError(target, errno);
        }
    }
}

}  // namespace

OutputFolder::OutputFolder(std::string path) : path_(std::move(path)) {}

void OutputFolder::open() {
    const std::lock_guard guard(mutex_);
    if (settled_) throw OutputError(path_, kStopped);
    for (const std::string& folder : missingFolders(path_)) {
        if (::mkdir(folder.c_str(), 0777) == 0) {
            created_.push_back(folder);
        } else if (errno != EEXIST) {
            throw outputSystemError(folder, errno);
        }
    }
    if (const int error = lock_.take(path_, FolderLock::Wait::no, FolderLock::Links::follow);
        error != 0) {
        if (error != EWOULDBLOCK) throw outputSystemError(path_, error);
        throw OutputError(path_,
                          "another clusterscore-convert call is writing into this folder; wait "
                          "for it to end, or give another --out-dir");
    }
    recoverStagingFolders();
    std::string pattern = (fs::path(path_) / (std::string(kStagingPrefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw outputSystemError(path_, errno);
    staging_ = std::move(pattern);
}

OutputFolder::~OutputFolder() {
    abandon();
    lock_.release();
}

void OutputFolder::recoverStagingFolders() {
    std::error_code error;
    std::vector<std::string> leftovers;
    for (const fs::directory_entry& entry : fs::directory_iterator(path_, error)) {
        if (!entry.path().filename().string().starts_with(kStagingPrefix)) continue;
        // Only a folder as mkdtemp makes them for this user: in a folder that others may write
        // to, one that they planted (or a link to one) is never taken for a call's own.
        struct stat status {};
        if (::lstat(entry.path().c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
            status.st_uid == ::geteuid() && (status.st_mode & 077) == 0) {
            leftovers.push_back(entry.path().string());
        }
    }
    for (const std::string& staging : leftovers) {
        if (exists((fs::path(staging) / kCommitMark).string())) {
            completeCommit(path_, staging);
            ++completedCommits_;
        }
        removeTree(staging);
    }
}

std::string OutputFolder::finalPath(const std::string& name) const {
    return (fs::path(path_) / name).string();
}

std::string OutputFolder::stagingPath(const std::string& name) const {
    return (fs::path(staging_) / name).string();
}

std::unique_ptr<OutputFile> OutputFolder::create(const std::string& name) {
    const std::lock_guard guard(mutex_);
    if (settled_) throw OutputError(path_, kStopped);
    return std::make_unique<OutputFile>(stagingPath(name), finalPath(name));
}

void OutputFolder::commit(const std::vector<std::string>& names) {
    const std::lock_guard guard(mutex_);
    if (settled_) throw OutputError(path_, kStopped);
    for (const std::string& name : names) {
        struct stat status {};
        const std::string target = finalPath(name);
        if (::lstat(target.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            throw outputSystemError(target, EISDIR);
        }
    }

    // What each move replaces stays reachable under .replaced/ until the last move is done: a
    // hard link keeps the old file in place meanwhile; where no link can be made, it is moved
    // aside, and its name is empty for the moment until the new file takes it.
    const std::string replaced = (fs::path(staging_) / kReplaced).string();
    if (::mkdir(replaced.c_str(), 0700) != 0) throw outputSystemError(path_, errno);
    std::vector<bool> hadOld(names.size(), false);
    std::vector<bool> movedAside(names.size(), false);
    const auto keptPath = [&](std::size_t i) { return (fs::path(replaced) / names[i]).string(); };
    const auto putBack = [&](std::size_t moved) noexcept {
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string target = finalPath(names[i]);
            if (hadOld[i] && (i < moved || movedAside[i])) {
                ::rename(keptPath(i).c_str(), target.c_str());
            } else if (i < moved) {
                ::unlink(target.c_str());
            }
        }
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string target = finalPath(names[i]);
        if (!exists(target)) continue;
        hadOld[i] = true;
        // linkat without AT_SYMLINK_FOLLOW keeps a link at the target as the link itself,
        // which link() would follow on some systems (macOS, the BSDs).
        if (::linkat(AT_FDCWD, target.c_str(), AT_FDCWD, keptPath(i).c_str(), 0) == 0) continue;
        if (::rename(target.c_str(), keptPath(i).c_str()) != 0) {
            const int error = errno;
            putBack(0);
            throw outputSystemError(target, error);
        }
        movedAside[i] = true;
    }
    const std::string mark = (fs::path(staging_) / kCommitMark).string();
    const int markFile = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (markFile < 0) {
        const int error = errno;
        putBack(0);
        throw outputSystemError(path_, error);
    }
    ::close(markFile);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string target = finalPath(names[i]);
        if (::rename(stagingPath(names[i]).c_str(), target.c_str()) != 0) {
            const int error = errno;
            putBack(i);
            ::unlink(mark.c_str());
            throw outputSystemError(target, error);
        }
    }
    settled_ = true;
    removeTree(staging_);
    // Nothing more happens in the folder: the next call may have it at once, and a signal
    // before this object's end leaves no lock file behind where the lock is one.
    lock_.release();
}

void OutputFolder::abandon() noexcept {
    const std::lock_guard guard(mutex_);
    if (settled_) return;
    settled_ = true;
    if (!staging_.empty()) removeTree(staging_);
    lock_.release();  // before the folders it made go, where the lock is a file inside
    removeCreated(created_);
}

}  // namespace clusterscore
