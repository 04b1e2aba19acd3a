// Moving a finished file onto the path it is meant for, keeping what it replaces.
//
// `moveKeepingReplaced(from, to, keep)` moves the file at `from` onto `to` without following a
// link at either (a link at `to` is itself replaced, never what it points to), and keeps what
// stood at `to` so that the caller can put it back:
// - where the system exchanges two paths atomically (renameat2 with RENAME_EXCHANGE, Linux),
//   the two are swapped: the replaced file stands at `from` (`Replaced::atFrom`), and `to`
//   holds the old file or the new one at every moment;
// - elsewhere, or where the file system cannot exchange, the replaced file is first given a
//   second name, `keep`, by a hard link, and the new one renamed over it: the replace is still
//   atomic, and the old file is at `keep` (`Replaced::atKeep`);
// - where the file system has no hard links either, the old file is renamed to `keep` and the
//   new one renamed to `to`: for a moment nothing stands at `to`, and a crash in it leaves the
//   old file at `keep` alone (`Replaced::atKeep` too).
// Where nothing stands at `to`, the file is moved there without replacing one that appears
// meanwhile where the system can tell (RENAME_NOREPLACE, or a hard link and the unlink of
// `from`), by a plain rename where it cannot (`Replaced::nothing`). `keep` must not exist, and
// all three paths must be on one file system. A move that fails leaves every path as it was and
// gives the errno; the result's `error` is 0 otherwise. Nothing is allocated, nothing thrown.
#pragma once

namespace clusterscore {

enum class Replaced { nothing, atFrom, atKeep };

struct PathMove {
    int error = 0;
    Replaced replaced = Replaced::nothing;
};

PathMove moveKeepingReplaced(const char* from, const char* to, const char* keep) noexcept;

}  // namespace clusterscore
