#include "system/path_moves.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace clusterscore {

namespace {

// renameat2's exchange and no-replace moves: 0, or the errno (ENOSYS where the system has no
// renameat2; EINVAL where the file system cannot).
int exchangePaths(const char* from, const char* to) noexcept {
#if CLUSTERSCORE_HAVE_RENAMEAT2
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0 ? 0 : errno;
#else
    (void)from;
    (void)to;
    return ENOSYS;
#endif
}

int renameNoReplace(const char* from, const char* to) noexcept {
#if CLUSTERSCORE_HAVE_RENAMEAT2
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
#else
    (void)from;
    (void)to;
    return ENOSYS;
#endif
}

// `from` moved to `to`, where nothing stands: a hard link refuses a file that appeared there
// meanwhile as RENAME_NOREPLACE does; a file system without hard links gets a plain rename.
int moveToNothing(const char* from, const char* to) noexcept {
    const int moved = renameNoReplace(from, to);
    if (moved != EINVAL && moved != ENOSYS) return moved;
    if (::linkat(AT_FDCWD, from, AT_FDCWD, to, 0) == 0) {
        ::unlink(from);
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    return ::rename(from, to) == 0 ? 0 : errno;
}

}  // namespace

PathMove moveKeepingReplaced(const char* from, const char* to, const char* keep) noexcept {
    const int exchanged = exchangePaths(from, to);
    if (exchanged == 0) return {0, Replaced::atFrom};
    if (exchanged == ENOENT) return {moveToNothing(from, to), Replaced::nothing};
    // No exchange: the replaced file keeps a second name while the new one takes its place.
    if (::linkat(AT_FDCWD, to, AT_FDCWD, keep, 0) == 0) {
        if (::rename(from, to) == 0) return {0, Replaced::atKeep};
        const int error = errno;
        ::unlink(keep);
        return {error, Replaced::nothing};
    }
    if (errno == ENOENT) return {moveToNothing(from, to), Replaced::nothing};
    // No hard links either: the replaced file is moved aside for the moment of the move.
    if (::rename(to, keep) != 0) return {errno, Replaced::nothing};
    if (::rename(from, to) != 0) {
        const int error = errno;
        ::rename(keep, to);
        return {error, Replaced::nothing};
    }
    return {0, Replaced::atKeep};
}

}  // namespace clusterscore
