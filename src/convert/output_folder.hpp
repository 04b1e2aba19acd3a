// The folder that one call writes its outputs into, and the one step that makes them visible.
//
// `OutputFolder(path)` touches nothing, so that whoever abandons it on a signal can know it before
// anything exists. `open` creates the folder and any missing parents, remembering which it made,
// and takes an exclusive lock on it (system/folder_lock.hpp: flock on the folder itself where the
// system has it, so that a killed call leaves no lock behind): a second call into a folder that a
// running call holds is refused at once with `OutputError("DIR: ...")`, never interleaved. Under
// the lock it first tidies what a killed call may have left (`recoverStagingFolders`), then makes a
// staging folder of its own inside the folder (mkdtemp, mode 0700, so that moving its files into
// place never crosses a file system). Outputs are created there by `create`, as new files under
// their final names.
//
// `commit(names)` moves them into the folder all at once, or not at all. Before the first move
// it checks every target (a folder in the way fails the call and changes nothing), keeps each
// file that will be replaced as a hard link in the staging folder, and marks the commit begun.
// A move that fails puts back what the moves before it replaced. A call killed in the middle
// of its moves, the only window in which the folder holds some new and some old files, is
// completed by the next call into the folder, which finds the mark. The commit done, the lock is
// let go. Destroyed without a commit, or told to `abandon`, it removes its staging folder, lets
// the lock go, then removes each folder it created (deepest first, and only while empty), so
// that a failed call leaves the folder as it was.
// `abandon` may be called from another thread (the signal watcher); it waits for a commit under
// way to end, so that one is never cut in two.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "output/output_file.hpp"
#include "system/folder_lock.hpp"

namespace clusterscore {

class OutputFolder {
  public:
    explicit OutputFolder(std::string path);
    ~OutputFolder();
    // Makes the folder and the staging folder, as above; `abandon` waits for it to end.
    void open();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    const std::string& path() const { return path_; }
    // PATH/NAME, the final path of the output NAME.
    std::string finalPath(const std::string& name) const;
    // Creates the output NAME in the staging folder. Creating a file and abandoning the folder
    // exclude each other, so that no file appears in a staging folder being removed; after
    // `abandon` it throws.
    std::unique_ptr<OutputFile> create(const std::string& name);
    const std::string& stagingFolder() const { return staging_; }

    void commit(const std::vector<std::string>& names);
    void abandon() noexcept;
    // How many commits of killed calls the constructor completed, for a note.
    int completedCommits() const { return completedCommits_; }

  private:
    // Where the output NAME is written until the commit.
    std::string stagingPath(const std::string& name) const;
    // Completes each staging folder whose commit had begun, and removes every staging folder.
    void recoverStagingFolders();

    std::string path_;
    std::vector<std::string> created_;  // folders this call made, outermost first
    std::string staging_;
    FolderLock lock_;
    std::mutex mutex_;
    bool settled_ = false;  // committed or abandoned
    int completedCommits_ = 0;
};

// The prefix of staging folders' names.
inline constexpr const char* kStagingPrefix = ".clusterscore-convert-";

}  // namespace clusterscore
