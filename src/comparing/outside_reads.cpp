/*
 * Collects the reads of a run that its reference lacks, then picks one of them to show: the first
 * by name in file order, the lowest identifier of a cluster file, or the lowest position in a list
 * of labels. `outsideReads` has to run first, since the three searches look reads up in its
 * result, each behind a filter built from it. The two file searches go over the input a second
 * time, whole or in ranges that may run side by side. Each range writes to a slot of its own, and
 * the slots are joined once the tasks are done.
 */
#include "comparing/outside_reads.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <span>

#include "comparing/fingerprint_filter.hpp"
#include "comparing/search_again.hpp"
#include "io/file_ranges.hpp"
#include "io/open_input.hpp"
#include "names/cluster_formats.hpp"
#include "reader/separator_scan.hpp"
#include "reader/token_scanner.hpp"
#include "util/fingerprint.hpp"

namespace clusterscore::report {

namespace {

bool holds(const OutsideReads& outside, const Fingerprint& key) {
    return findRead(outside, key) != nullptr;
}

// A set bit is only a maybe: the filter's slot is the low 24 bits of `high` while the bucket is
// chosen by its top byte, so reads of different buckets can share a bit. Callers therefore follow
// `mayHold` with `holds`.
FingerprintFilter filterOf(const OutsideReads& outside) {
    FingerprintFilter filter;
    for (const std::vector<NamedRead>& bucket : outside) {
        for (const NamedRead& read : bucket)
            filter.add(read.high);
    }
    return filter;
}

// Ends a search at the read it looked for.
struct Found {};

// The first read that `read` gives that `outside` holds: empty when it gives none, or when
// `stop` says, before a batch, that it is no longer needed; nothing when the reading failed
// before (the file changed since it was read, or cannot be read now).
std::optional<std::string> firstIn(InputFormat format, const ByteReader& read,
                                   const std::string& path, const TableRules& rules,
                                   const FingerprintFilter& filter, const OutsideReads& outside,
                                   const std::function<bool()>& stop = {}) {
    std::string found;
    try {
        parseClusterBatches(
            format, read, path,
            [&](std::span<const Membership> batch) {
                // Leaves `found` empty, so a search that was stopped returns the same as one that
                // found nothing. The caller must not need the difference.
                if (stop && stop()) throw Found{};
                for (const Membership& membership : batch) {
                    const Fingerprint key = fingerprintOf(membership.read);
                    if (!filter.mayHold(key.high) || !holds(outside, key)) continue;
                    found = membership.read;
                    throw Found{};
                }
            },
            rules);
    } catch (const Found&) {
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return found;
}

// The ends of up to `parts` ranges of about equal size that cut [begin, end) of `file`, each but
// the last just after a line feed.
std::vector<std::uint64_t> cutsWithin(const FileRanges& file, std::uint64_t begin,
                                      std::uint64_t end, std::size_t parts) {
    std::vector<std::uint64_t> ends;
    std::uint64_t from = begin;
    for (std::size_t j = 1; j < parts; ++j) {
        // Starting no earlier than the last cut keeps the ends rising when one line spans several
        // targets. With 0 to 100 in 4 parts the targets are 25, 50 and 75; if the line feeds after
        // them are at 30, 80 and 90, the cuts are 31, 81 and 91, the third sought from 81 and not
        // from 75.
        std::uint64_t at = std::max(from, begin + (end - begin) * j / parts);
        const ByteReader read = file.reader(at, end);
        char buffer[4096];
        bool cut = false;
        for (std::size_t got; !cut && (got = read(buffer, sizeof buffer)) > 0;) {
            const void* feed = std::memchr(buffer, '\n', got);
            cut = feed != nullptr;
            at +=
                cut ? static_cast<std::uint64_t>(static_cast<const char*>(feed) - buffer) + 1 : got;
        }
        // No line feed is left before `end`, or it is the last byte: a further cut would only make
        // an empty range, so the rest stays one range and fewer than `parts` come back.
        if (!cut || at >= end) break;
        ends.push_back(at);
        from = at;
    }
    ends.push_back(end);
    return ends;
}

// The lowest identifier of a cluster file's bytes whose text names one of `outside`: its
// tokens converted as the scorer converts them (reader/token_scanner.hpp).
std::optional<std::uint32_t> lowestIn(const ByteReader& read, const FingerprintFilter& filter,
                                      const OutsideReads& outside) {
    std::optional<std::uint32_t> lowest;
    TokenScanner token;
    bool inToken = false;
    const auto finish = [&] {
        const TokenValue value = token.result();
        // Tokens that do not convert are passed over here, not reported. One that cannot lower the
        // result is dropped before the cost of its fingerprint.
        if (value.status != TokenStatus::ok || (lowest && value.read >= *lowest)) return;
        // The number is written out again rather than the token's own bytes used, so "007" is
        // looked up as "7" and "-1", whose 32 bits are read unsigned, as "4294967295".
        const Fingerprint key = fingerprintOf(std::to_string(value.read));
        if (filter.mayHold(key.high) && holds(outside, key)) lowest = value.read;
    };
    std::vector<char> buffer(std::size_t{1} << 16);
    for (std::size_t got; (got = read(buffer.data(), buffer.size())) > 0;) {
        const char* p = buffer.data();
        const char* const end = p + got;
        while (p != end) {
            if (!inToken) {
                if (isSeparator(*p)) {
                    ++p;
                    continue;
                }
                token.reset();
                inToken = true;
            }
            // The scanner keeps its state between calls, so a token cut by the end of the buffer
            // goes on with the next bytes while `inToken` stays set.
            p = token.feed(p, end);
            if (p == end) break;  // the token may go on in the next bytes
            finish();
            inToken = false;
        }
    }
    // The last token may end with the input, with no separator after it to finish it in the loop.
    if (inToken) finish();
    return lowest;
}

}  // namespace

// Merges the sorted buckets pair by pair, `j` only moving forward. It stops at an equal read
// without passing it, so a repeat in the run would match again. Appending in the run's order keeps
// the result's buckets sorted: 3, 5, 9 in the reference and 3, 4, 9 in the run leave 4.
OutsideReads outsideReads(const NamedReads& reference, const NamedReads& run) {
    OutsideReads outside;
    for (std::size_t b = 0; b < 256; ++b) {
        const std::vector<NamedRead>& ours = reference.buckets[b];
        std::size_t j = 0;
        for (const NamedRead& read : run.buckets[b]) {
            while (j < ours.size() && ours[j] < read)
                ++j;
            if (j == ours.size() || !ours[j].sameRead(read)) outside[b].push_back(read);
        }
    }
    return outside;
}

// `parsedBy` and `range` tell which range of an earlier parse holds the read, so that only that
// range is searched; without them the whole file is, in ranges if a plan can be made. An empty
// result stands both for no find and for a reading that failed too early to tell.
std::string firstOutsideName(const Input& run, const TableRules& table, const OutsideReads& outside,
                             const RangePlan* parsedBy, std::size_t range, SharedProgress& progress,
                             unsigned threads, const RunTasks& tasks, std::uint64_t splitFrom) {
    if (!run.format || !readableAgain(run)) return {};
    const InputFormat format = *run.format;
    const FingerprintFilter filter = filterOf(outside);
    const bool splittable = formatEntry(format).splitsInRanges;
    std::optional<FileRanges> file;
    std::optional<RangePlan> plan;
    std::size_t first = 0;  // the first of plan's ranges searched
    try {
        file = splittable ? FileRanges::open(run.path) : std::nullopt;
        if (file && parsedBy && range < parsedBy->ends.size()) {
            // The range that holds the read, cut again: its first part read by its own rules.
            const std::uint64_t begin = range == 0 ? 0 : parsedBy->ends[range - 1];
            plan.emplace();
            if (range > 0) plan->ends.push_back(begin);
            for (const std::uint64_t end :
                 cutsWithin(*file, begin, parsedBy->ends[range], std::max(threads, 1u)))
                plan->ends.push_back(end);
            plan->later = parsedBy->later;
            first = range == 0 ? 0 : 1;
        } else if (file && threads > 1) {
            plan = planRanges(run, table, threads, splitFrom, *file);
        }
    } catch (const std::exception&) {
        return {};  // the file cannot be read now
    }
    if (!plan) {
        try {
            const ByteSource source = openInput(run.path);
            return firstIn(format, source.read, source.name, table, filter, outside)
                .value_or(std::string());
        } catch (const std::exception&) {
            return {};
        }
    }
    const std::size_t count = plan->ends.size() - first;
    std::vector<std::optional<std::string>> found(count);
    // The parts after the first that found a read need not be read on.
    FirstFindingRange settled;
    const auto search = [&](std::size_t i) {
        const std::size_t r = first + i;
        try {
            found[i] = firstIn(format, rangeReader(*file, *plan, r, progress), run.path,
                               r == 0 ? table : plan->later, filter, outside,
                               [&] { return settled.after(i); });
        } catch (const std::exception&) {
        }
        // Ranges before this one go on, as a find of theirs would come earlier in the file and
        // win.
        if (found[i] && !found[i]->empty()) settled.found(i);
    };
    if (tasks) {
        tasks(count, search);
    } else {
        for (std::size_t i = 0; i < count; ++i)
            search(i);
    }
    // The first range's find; past a range that failed, what it held is not known.
    for (std::optional<std::string>& name : found) {
        // A later find might not be the first, so none is given. Ranges stopped early are not
        // reached: the one that stopped them comes before them and returns its name, unless a
        // failed range ends the loop sooner.
        if (!name) break;
        if (!name->empty()) return std::move(*name);
    }
    return {};
}

// Only for a run without a format. The identifiers stand in no particular order, so the lowest can
// be anywhere: unlike the search by name, no range can stop early.
std::optional<std::uint32_t> lowestOutsideIdentifier(const Input& run, const OutsideReads& outside,
                                                     SharedProgress& progress, unsigned threads,
                                                     const RunTasks& tasks,
                                                     std::uint64_t splitFrom) {
    if (run.format || !readableAgain(run)) return std::nullopt;
    const FingerprintFilter filter = filterOf(outside);
    std::optional<FileRanges> file;
    std::vector<std::uint64_t> ends;
    try {
        file = FileRanges::open(run.path);
        // Cuts fall just after line feeds, so no token is split between two ranges and read as two
        // numbers.
        if (file && file->size() >= splitFrom && threads > 1)
            ends = cutsWithin(*file, 0, file->size(), threads);
    } catch (const std::exception&) {
        return std::nullopt;  // the file cannot be read now
    }
    if (ends.empty()) {
        try {
            return lowestIn(openInput(run.path).read, filter, outside);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    std::vector<std::optional<std::uint32_t>> lowest(ends.size());
    std::vector<char> whole(ends.size(), 0);  // not vector<bool>, whose bits share words
    const auto search = [&](std::size_t r) {
        try {
            lowest[r] = lowestIn(progress.counting(file->reader(r == 0 ? 0 : ends[r - 1], ends[r])),
                                 filter, outside);
            whole[r] = 1;
        } catch (const std::exception&) {
        }
    };
    if (tasks) {
        tasks(ends.size(), search);
    } else {
        for (std::size_t r = 0; r < ends.size(); ++r)
            search(r);
    }
    // One range not read to its end could have held a lower identifier, so the finds of the others
    // are given up too.
    if (std::find(whole.begin(), whole.end(), 0) != whole.end()) return std::nullopt;
    std::optional<std::uint32_t> least;
    for (const std::optional<std::uint32_t>& read : lowest) {
        if (read && (!least || *read < *least)) least = read;
    }
    return least;
}

// A read's name here is its index written in decimal. Indices are tried in rising order, so the
// first hit is the lowest.
std::optional<std::uint32_t> lowestOutsidePosition(const LabelInput& run,
                                                   const OutsideReads& outside) {
    const FingerprintFilter filter = filterOf(outside);
    for (std::size_t i = 0; i < run.labels.size(); ++i) {
        // An empty `present` rules nothing out; otherwise a zero marks an index that holds no
        // read. An index whose label equals `missing` is skipped likewise.
        if (!run.present.empty() && run.present[i] == 0) continue;
        if (run.missing && run.labels[i] == *run.missing) continue;
        const Fingerprint key = fingerprintOf(std::to_string(i));
        if (filter.mayHold(namedRead(key, 0).high) && holds(outside, key))
            return static_cast<std::uint32_t>(i);
    }
    return std::nullopt;
}

}  // namespace clusterscore::report
