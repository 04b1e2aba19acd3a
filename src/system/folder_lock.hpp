// An exclusive lock on a folder, which ends when its holder ends, however it ends.
//
// `take(folder, wait, links)` opens `folder` (following a link at it, or refusing one with
// ELOOP or ENOTDIR: `Links`) and locks it against every other taker, in this process and
// others: 0 once it is held; EWOULDBLOCK where another holds it (`Wait::no`, or a holder in this
// process, which would never let go for a wait); the errno of what failed otherwise (the
// folder cannot be opened; ENOLCK or EOPNOTSUPP where its file system keeps no locks). `folder()`
// is the folder opened, for fstat, from the first step that opened it (-1 before): a caller
// that must know it locked what the path names now compares the two.
// Where the system has flock (Linux, macOS, the BSDs), the lock is flock's on the folder
// itself, and the folder holds nothing more. Elsewhere it is a POSIX record lock (fcntl) on a
// file `.clusterscore-lock` made in the folder, which `release` removes: a holder killed
// outright leaves that file, unlocked, for the next taker, who removes it in turn. A record
// lock belongs to the process, not to the opening, so the process keeps a list of the folders
// it holds: a second take in the process is refused from the list, and no descriptor of a held
// lock file is ever opened and closed meanwhile, which would end the lock.
// `release()` (also on destruction; from one thread at a time) ends the lock and closes the
// folder. Nothing is thrown.
#pragma once

#include <string>

namespace clusterscore {

class FolderLock {
  public:
    enum class Wait { no, yes };
    enum class Links { follow, refuse };

    FolderLock() = default;
    ~FolderLock() { release(); }
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    int take(const std::string& folder, Wait wait, Links links) noexcept;
    int folder() const { return folder_; }
    void release() noexcept;

  private:
    int folder_ = -1;
    int file_ = -1;  // the lock file, where the lock is a record lock
};

}  // namespace clusterscore
