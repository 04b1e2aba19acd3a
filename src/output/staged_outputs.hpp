// Output files that appear whole at their paths, or not at all.
//
// `StagedOutputs::create(target)` creates a new file beside TARGET under a hidden name of its
// own (".NAME.XXXXXXXX.part", O_EXCL, no symbolic link followed), so that a folder that cannot
// be written to fails before any input is read, and a file or link already at TARGET is never
// written through. `scratch(target)` creates such a file for a piece that the caller copies into
// its output before the commit, and which goes with the staging. `commit` checks that no folder
// stands at any target, then moves each file onto its target, in the order created: each
// appears whole, replacing what stood there (exchanged with it by renameat2, then what stood
// there removed, where the file system can; renamed over it otherwise), and scratch files are
// removed. Destroyed without
// a commit, or told to `abandon`, it removes every file it made, so that a failed call leaves
// the targets as they were. `abandon` may be called from another thread (the signal watcher);
// creating, committing and abandoning exclude each other, so that a file is never made in a
// staging being removed. Failures throw `OutputError("TARGET: reason")`.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "output/output_file.hpp"

namespace clusterscore {

class StagedOutputs {
  public:
    StagedOutputs() = default;
    ~StagedOutputs();
    StagedOutputs(const StagedOutputs&) = delete;
    StagedOutputs& operator=(const StagedOutputs&) = delete;

    std::unique_ptr<OutputFile> create(const std::string& target);
    std::unique_ptr<OutputFile> scratch(const std::string& target);
    void commit();
    void abandon() noexcept;

  private:
    struct Staged {
        std::string path;
        std::string target;  // empty for a scratch file
    };
    std::unique_ptr<OutputFile> make(const std::string& target, bool scratch);

    std::mutex mutex_;
    std::vector<Staged> staged_;
    bool settled_ = false;  // committed or abandoned
};

}  // namespace clusterscore
