#include "output/staged_outputs.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <system_error>
#include <utility>

#include "io/file_error.hpp"
#include "output/output_target.hpp"
#include "system/folder_lock.hpp"
#include "system/path_moves.hpp"

namespace clusterscore {

namespace {

namespace fs = std::filesystem;

constexpr const char* kStopped = "the call was stopped";
constexpr const char* kFolder = "is a folder; give the path of a file";
// Staging folders made in one go at most, where other calls' tidying keeps removing them.
constexpr int kStagingAttempts = 8;

bool isFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string folderOf(const std::string& target) {
    const std::string folder = fs::path(target).parent_path().string();
    return folder.empty() ? "." : folder;
}

// Where the content of in-place targets waits for the commit.
std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && folder[0] == '/' ? folder : "/tmp";
}

void closeQuietly(int fd) noexcept {
    if (fd >= 0) ::close(fd);
}

// A descriptor of the in-place target `target` (`where`), open for writing: the process's own
// descriptor duplicated, or the FIFO or device opened (a FIFO waits here for its reader).
int openInPlace(const std::string& target, const OutputTarget& where) {
    if (where.descriptor >= 0) {
        const int flags = ::fcntl(where.descriptor, F_GETFL);
        if (flags < 0) throw outputSystemError(target, errno);
        if ((flags & O_ACCMODE) == O_RDONLY) throw outputSystemError(target, EBADF);
        const int fd = ::fcntl(where.descriptor, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) throw outputSystemError(target, errno);
        return fd;
    }
    int fd;
    do {
        fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw outputSystemError(target, errno);
    return fd;
}

// Writes all of `bytes` to `fd`, waiting where it is non-blocking and full; 0 or the errno.
int writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(fd, bytes, size);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd ready{fd, POLLOUT, 0};
                ::poll(&ready, 1, -1);
                continue;
            }
            return errno;
        }
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return 0;
}

// Copies what `from` holds to `to`; throws, naming `target`.
void copyOut(int from, int to, const std::string& target) {
    std::string block(std::size_t{1} << 20, '\0');
    for (;;) {
        const ssize_t got = ::read(from, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw outputSystemError(target, errno);
        if (got == 0) return;
        if (const int error = writeAll(to, block.data(), static_cast<std::size_t>(got)); error)
            throw outputSystemError(target, error);
    }
}

}  // namespace

// PREFIX, the owner's pid, '.' and mkdtemp's six letters or digits.
bool StagedOutputs::isStagingName(const std::string& name) const {
    if (!name.starts_with(prefix_)) return false;
    const std::string rest = name.substr(prefix_.size());
    const std::size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string::npos || rest.size() - dot - 1 != 6) return false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (i == dot) continue;
        if (i < dot ? !digit : !(digit || letter)) return false;
    }
    return true;
}

StagedOutputs::StagedOutputs(std::string program) : prefix_(1, '.') {
    prefix_ += program;
    prefix_ += '.';
}

StagedOutputs::~StagedOutputs() {
    abandon();
    for (Staged& file : staged_)
        closeQuietly(std::exchange(file.descriptor, -1));
}

void StagedOutputs::removeLeftovers(const std::string& folder) const {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string path = entry.path().string();
        if (!isStagingName(entry.path().filename().string())) continue;
        // Only a folder as mkdtemp makes them for this user: in a folder that others may write
        // to, one that they planted (or a link to one) is never taken for a call's own.
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            status.st_uid != ::geteuid() || (status.st_mode & 077) != 0)
            continue;
        FolderLock lock;
        if (lock.take(path, FolderLock::Wait::no, FolderLock::Links::refuse) == 0) {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    }
}

const StagedOutputs::Folder& StagedOutputs::stagingFolderIn(const std::string& folder,
                                                            const std::string& target) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) throw outputSystemError(target, errno);
    for (const Folder& made : folders_) {
        if (made.device == status.st_dev && made.inode == status.st_ino) return made;
    }
    removeLeftovers(folder);
    for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
        std::string staging =
            (fs::path(folder) / (prefix_ + std::to_string(::getpid()) + ".XXXXXX")).string();
        if (::mkdtemp(staging.data()) == nullptr) throw outputSystemError(target, errno);
        // Waits only for another call that is removing it as a leftover this very moment,
        // having found it before it was locked; then it is gone, and another is made. Where
        // the file system has no such locks, nobody can take it for a leftover either.
        FolderLock lock;
        const int error = lock.take(staging, FolderLock::Wait::yes, FolderLock::Links::refuse);
        if (error == ENOENT || error == EWOULDBLOCK) continue;
        if (lock.folder() < 0) {
            ::rmdir(staging.c_str());
            throw outputSystemError(target, error);
        }
        struct stat held {
        }, named{};
        if (::fstat(lock.folder(), &held) == 0 && ::lstat(staging.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            folders_.push_back(
                Folder{status.st_dev, status.st_ino, std::move(staging), std::move(lock)});
            return folders_.back();
        }
    }
    throw OutputError(target, "its staging folder was removed as soon as it was made");
}

std::unique_ptr<OutputFile> StagedOutputs::make(const std::string& target, bool scratch) {
    std::string folder;
    int descriptor = -1;
    if (scratch) {
        const std::lock_guard guard(mutex_);
        for (const Staged& file : staged_) {
            if (file.target == target) folder = fs::path(file.path).parent_path().string();
        }
    }
    if (folder.empty()) {
        const OutputTarget where = examineTarget(target);
        if (where.kind == TargetKind::folder) throw OutputError(target, kFolder);
        const bool inPlace = where.kind == TargetKind::inPlace;
        // Opened outside the lock: a FIFO waits for its reader, and a signal meanwhile must
        // still be able to abandon the call.
        if (inPlace && !scratch) descriptor = openInPlace(target, where);
        folder = inPlace ? temporaryFolder() : folderOf(target);
    }
    const std::lock_guard guard(mutex_);
    try {
        if (state_ != State::staging) throw OutputError(target, kStopped);
        const std::string staging = stagingFolderIn(folder, target).staging;
        const std::string name = std::to_string(staged_.size());
        Staged file{(fs::path(staging) / ((scratch ? "s" : "o") + name)).string(),
                    scratch ? std::string() : target, (fs::path(staging) / ("k" + name)).string(),
                    descriptor};
        auto output = std::make_unique<OutputFile>(file.path, target);
        staged_.push_back(std::move(file));
        return output;
    } catch (...) {
        closeQuietly(descriptor);
        throw;
    }
}

std::unique_ptr<OutputFile> StagedOutputs::create(const std::string& target) {
    return make(target, false);
}

std::unique_ptr<OutputFile> StagedOutputs::scratch(const std::string& target) {
    return make(target, true);
}

void StagedOutputs::moveIn(Staged& file) {
    const PathMove move =
        moveKeepingReplaced(file.path.c_str(), file.target.c_str(), file.kept.c_str());
    if (move.error != 0) throw outputSystemError(file.target, move.error);
    if (move.replaced == Replaced::atFrom) file.kept = file.path;
    file.moved = true;
    file.replaced = move.replaced != Replaced::nothing;
}

void StagedOutputs::putBack() noexcept {
    for (auto file = staged_.rbegin(); file != staged_.rend(); ++file) {
        if (!file->moved) continue;
        if (file->replaced) {
            ::rename(file->kept.c_str(), file->target.c_str());
        } else {
            ::unlink(file->target.c_str());
        }
        file->moved = false;
    }
}

void StagedOutputs::removeStaging() noexcept {
    for (Folder& folder : folders_) {
        std::error_code ignored;
        fs::remove_all(folder.staging, ignored);
        folder.lock.release();
    }
}

void StagedOutputs::commit() {
    struct Copy {
        int from = -1;
        int to = -1;
        std::string target;
        ~Copy() {
            closeQuietly(from);
            closeQuietly(to);
        }
    };
    std::deque<Copy> copies;  // never moved: each closes its descriptors
    {
        const std::lock_guard guard(mutex_);
        if (state_ != State::staging)
            throw OutputError(staged_.empty() ? "" : staged_.front().target, kStopped);
        try {
            for (const Staged& file : staged_) {
                if (!file.target.empty() && file.descriptor < 0 && isFolder(file.target))
                    throw OutputError(file.target, kFolder);
            }
            for (Staged& file : staged_) {
                if (file.target.empty()) {
                    ::unlink(file.path.c_str());
                } else if (file.descriptor < 0) {
                    moveIn(file);
                } else {
                    Copy& copy = copies.emplace_back();
                    copy.target = file.target;
                    copy.to = std::exchange(file.descriptor, -1);
                    copy.from = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
                    if (copy.from < 0) throw outputSystemError(file.target, errno);
                }
            }
        } catch (...) {
            putBack();
            state_ = State::settled;
            removeStaging();
            throw;
        }
        state_ = State::committed;
    }
    // Written outside the lock: a reader that does not read must not keep a signal from
    // putting the moved files back.
    try {
        for (Copy& copy : copies) {
            copyOut(copy.from, copy.to, copy.target);
            if (::close(std::exchange(copy.to, -1)) != 0 && errno != EINTR)
                throw outputSystemError(copy.target, errno);
        }
    } catch (...) {
        abandon();
        throw;
    }
}

void StagedOutputs::keep() {
    const std::lock_guard guard(mutex_);
    if (state_ == State::settled) return;
    state_ = State::settled;
    removeStaging();
}

void StagedOutputs::abandon() noexcept {
    const std::lock_guard guard(mutex_);
    if (state_ == State::settled) return;
    if (state_ == State::committed) putBack();
    state_ = State::settled;
    removeStaging();
}

}  // namespace clusterscore
