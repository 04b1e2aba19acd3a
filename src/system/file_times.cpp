/*
 * Picks the stat field the build's system offers and widens both parts to 64 bits, so that callers
 * compare times without knowing which field supplied them.
 */
#include "system/file_times.hpp"

namespace clusterscore {

FileTime modificationTime(const struct stat& status) noexcept {
#if CLUSTERSCORE_HAVE_STAT_MTIM
    return {static_cast<std::int64_t>(status.st_mtim.tv_sec),
            static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
#elif CLUSTERSCORE_HAVE_STAT_MTIMESPEC
    return {static_cast<std::int64_t>(status.st_mtimespec.tv_sec),
            static_cast<std::int64_t>(status.st_mtimespec.tv_nsec)};
#else
    return {static_cast<std::int64_t>(status.st_mtime), 0};
#endif
}

}  // namespace clusterscore
