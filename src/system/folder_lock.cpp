#include "system/folder_lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#if CLUSTERSCORE_HAVE_FLOCK
#include <sys/file.h>
#else
#include <algorithm>
#include <mutex>
#include <vector>
#endif

namespace clusterscore {

namespace {

int openFolder(const std::string& folder, FolderLock::Links links) noexcept {
    const int flags =
        O_RDONLY | O_DIRECTORY | O_CLOEXEC | (links == FolderLock::Links::refuse ? O_NOFOLLOW : 0);
    int fd;
    do {
        fd = ::open(folder.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

#if !CLUSTERSCORE_HAVE_FLOCK

constexpr const char* kLockFile = ".clusterscore-lock";
// Lock files taken at most in one go, where other takers keep removing them.
constexpr int kLockAttempts = 8;

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
};

bool identityOf(int fd, Identity& identity) noexcept {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return false;
    identity = {status.st_dev, status.st_ino};
    return true;
}

// Whether the lock file open at `file` is the one that `folder` holds under its name.
bool isNamedLockFile(int folder, int file) noexcept {
    struct stat opened {
    }, named{};
    return ::fstat(file, &opened) == 0 &&
           ::fstatat(folder, kLockFile, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The folders whose locks this process holds, and the lock that every take and release of the
// process holds, from the check of the list to its update.
std::mutex& heldLock() {
    static std::mutex* const lock = new std::mutex;  // never destroyed: safe at exit
    return *lock;
}
std::vector<Identity>& heldFolders() {
    static std::vector<Identity>* const folders = new std::vector<Identity>;
    return *folders;
}

// Locks the lock file in `folder`, made where it is missing: 0 and `file` set, or the errno.
int lockFileIn(int folder, bool wait, int& file) noexcept {
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        const int fd = ::openat(folder, kLockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return errno;
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        int locked;
        do {
            locked = ::fcntl(fd, wait ? F_SETLKW : F_SETLK, &whole);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int error = errno == EACCES || errno == EAGAIN ? EWOULDBLOCK : errno;
            ::close(fd);
            return error;
        }
        // A holder that released it meanwhile removed it from the folder: the file locked is
        // then no longer the one at the name, which is taken afresh.
        if (isNamedLockFile(folder, fd)) {
            file = fd;
            return 0;
        }
        ::close(fd);
    }
    return EWOULDBLOCK;
}

#endif

}  // namespace

FolderLock::FolderLock(FolderLock&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)), file_(std::exchange(other.file_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        release();
        folder_ = std::exchange(other.folder_, -1);
        file_ = std::exchange(other.file_, -1);
    }
    return *this;
}

int FolderLock::take(const std::string& folder, Wait wait, Links links) noexcept {
    release();
    folder_ = openFolder(folder, links);
    if (folder_ < 0) return errno;
#if CLUSTERSCORE_HAVE_FLOCK
    int locked;
    do {
        locked = ::flock(folder_, LOCK_EX | (wait == Wait::no ? LOCK_NB : 0));
    } while (locked != 0 && errno == EINTR);
    return locked == 0 ? 0 : errno;
#else
    Identity identity;
    if (!identityOf(folder_, identity)) return errno;
    const std::lock_guard guard(heldLock());
    std::vector<Identity>& held = heldFolders();
    if (std::find(held.begin(), held.end(), identity) != held.end()) return EWOULDBLOCK;
    const int error = lockFileIn(folder_, wait == Wait::yes, file_);
    if (error == 0) held.push_back(identity);
    return error;
#endif
}

void FolderLock::release() noexcept {
#if !CLUSTERSCORE_HAVE_FLOCK
    if (file_ >= 0) {
        const std::lock_guard guard(heldLock());
        // Removed while still locked, so that a taker that opened it meanwhile finds it gone.
        if (isNamedLockFile(folder_, file_)) ::unlinkat(folder_, kLockFile, 0);
        std::vector<Identity>& held = heldFolders();
        Identity identity;
        if (identityOf(folder_, identity)) std::erase(held, identity);
        ::close(std::exchange(file_, -1));
    }
#endif
    if (folder_ >= 0) ::close(std::exchange(folder_, -1));
}

}  // namespace clusterscore
