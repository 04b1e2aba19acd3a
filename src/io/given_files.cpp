/*
 * Classifies path strings without opening them, by spelling alone or by asking the system with
 * stat. A device and inode pair stands for a file: getting one proves that the path exists, and
 * comparing them finds different spellings of one file. No state is kept between calls.
 */
#include "io/given_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "io/open_input.hpp"

namespace clusterscore {

namespace {

bool isNumber(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

using Identity = std::pair<dev_t, ino_t>;

// Since stat follows symbolic links, a link and its target get the same identity. Any stat failure
// gives nullopt, not just a missing file.
std::optional<Identity> identityOf(const std::string& path) {
    struct stat status {};
    if (path == kStandardInputPath || ::stat(path.c_str(), &status) != 0) return std::nullopt;
    return Identity{status.st_dev, status.st_ino};
}

}  // namespace

bool namesExistingFile(const std::string& path) {
    return identityOf(path).has_value();
}

bool isDescriptorPath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || !isNumber(path.substr(slash + 1))) return false;
    const std::string_view folder = path.substr(0, slash);
    if (folder == "/dev/fd") return true;
    // 9 is the length of "/proc/" plus "/fd". Without this check "/proc/fd", where the two share a
    // slash, would wrap the unsigned length below.
    if (folder.size() <= 9 || !folder.starts_with("/proc/") || !folder.ends_with("/fd")) {
        return false;
    }
    // For "/proc/12/task/34/fd" (19 characters) this takes 10 characters, "12/task/34"; the task
    // step then checks "34" and leaves "12".
    std::string_view process = folder.substr(6, folder.size() - 9);
    // A thread's own folder: /proc/PID/task/TID/fd.
    if (const std::size_t task = process.find("/task/"); task != std::string_view::npos) {
        if (!isNumber(process.substr(task + 6))) return false;
        process = process.substr(0, task);
    }
    return process == "self" || process == "thread-self" || isNumber(process);
}

std::vector<RepeatedFile> repeatedFiles(std::span<const std::string> paths) {
    std::vector<RepeatedFile> repeated;
    std::map<std::string_view, std::size_t> byText;
    std::map<Identity, std::size_t> byIdentity;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (paths[i] == kStandardInputPath) continue;
        const auto [text, newText] = byText.try_emplace(paths[i], i);
        // Equal text is settled without a stat, so a path given twice is reported even when it
        // names nothing.
        if (!newText) {
            repeated.push_back({text->second, i});
            continue;
        }
        const std::optional<Identity> identity = identityOf(paths[i]);
        if (!identity) continue;
        const auto [known, newIdentity] = byIdentity.try_emplace(*identity, i);
        if (!newIdentity) repeated.push_back({known->second, i});
    }
    return repeated;
}

}  // namespace clusterscore
