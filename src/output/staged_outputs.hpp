// Output files that appear whole at their paths, all of them or none.
//
// `StagedOutputs(program)` touches nothing, so that whoever abandons it on a signal can know it
// before anything exists. `create(target)` creates the file that will stand at TARGET in a
// staging folder of the call's own, one per folder that outputs go to, made beside them at the
// first output there (".PROGRAM.PID.XXXXXX", mkdtemp, mode 0700, locked by the call for as
// long as it lives: system/folder_lock.hpp); the files inside have short names of their own, so that an output may
// take any name its folder allows, and a file or link at TARGET is never written through. A
// target that is written in place (output/output_target.hpp: a FIFO, a device, /dev/stdout)
// is opened at once, and its content staged meanwhile in a staging folder in $TMPDIR (/tmp
// where that is unset). Either way, a target that cannot be written fails before any input is
// read. The first staging folder made in a folder removes those that ended calls left there (a
// killed call leaves its own): a staging folder whose lock can be taken has no living owner.
// Only folders named and made as the program's calls make them (this user's, mode 0700) are
// ever removed.
// `scratch(target)` creates a file beside TARGET's for a piece that the caller copies into its
// output before the commit.
//
// `commit()` checks that no folder stands at any target, then moves each file onto its target in
// the order created, keeping what each replaces in its staging folder (system/path_moves.hpp:
// exchanged with it by renameat2, which also spares ext4 the write-back of a rename over a large
// file; a hard link kept, or the old file moved aside, where the system or the file system cannot),
// and then writes each in-place target's content to it. A commit that fails puts back every file
// that the moves replaced (and removes those that replaced nothing) and the staging, as `abandon`
// does, before it throws. `keep()` then drops what the moves replaced and every staging folder.
// `abandon()`, or destruction without `keep`, puts back what a commit replaced and removes
// everything the call made, so that the targets are as they were; an in-place target that was
// written cannot be taken back, which is why its content goes out last. `abandon` may be called
// from another thread (the signal watcher) at any time, and waits for a move under way; creating,
// moving, keeping and abandoning exclude each other, so that a file is never made in a staging
// folder being removed. Failures throw `OutputError("TARGET: reason")`.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "output/output_file.hpp"
#include "system/folder_lock.hpp"

namespace clusterscore {

class StagedOutputs {
  public:
    explicit StagedOutputs(std::string program);
    ~StagedOutputs();
    StagedOutputs(const StagedOutputs&) = delete;
    StagedOutputs& operator=(const StagedOutputs&) = delete;

    std::unique_ptr<OutputFile> create(const std::string& target);
    std::unique_ptr<OutputFile> scratch(const std::string& target);
    void commit();
    void keep();
    void abandon() noexcept;

  private:
    struct Folder {
        dev_t device = 0;  // of the folder that the outputs go to
        ino_t inode = 0;
        std::string staging;
        FolderLock lock;
    };
    struct Staged {
        std::string path;     // in the staging folder
        std::string target;   // empty for a scratch file
        std::string kept;     // where the replaced file is kept, once moved
        int descriptor = -1;  // an in-place target, open for writing
        bool moved = false;
        bool replaced = false;  // the move replaced a file, kept at `kept`
    };
    enum class State { staging, committed, settled };

    std::unique_ptr<OutputFile> make(const std::string& target, bool scratch);
    // The staging folder for outputs in `folder`, made at its first use.
    const Folder& stagingFolderIn(const std::string& folder, const std::string& target);
    bool isStagingName(const std::string& name) const;
    void removeLeftovers(const std::string& folder) const;
    void moveIn(Staged& file);
    void putBack() noexcept;
    void removeStaging() noexcept;

    std::string prefix_;  // ".PROGRAM."
    std::mutex mutex_;
    std::vector<Folder> folders_;
    std::vector<Staged> staged_;
    State state_ = State::staging;
};

}  // namespace clusterscore
