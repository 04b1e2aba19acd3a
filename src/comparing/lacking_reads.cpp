#include "comparing/lacking_reads.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <span>

#include "comparing/fingerprint_filter.hpp"
#include "comparing/search_again.hpp"
#include "inputs/named_parse.hpp"
#include "io/file_ranges.hpp"
#include "io/open_input.hpp"
#include "names/cluster_formats.hpp"
#include "util/fingerprint.hpp"

namespace clusterscore::report {

namespace {

void mark(LackingBits& bits, std::uint64_t position) {
    bits[position >> 6] |= std::uint64_t{1} << (position & 63);
}

bool marked(const LackingBits& bits, std::uint64_t position) {
    return ((bits[position >> 6] >> (position & 63)) & 1) != 0;
}

// Where each of the reference's buckets starts among its positions.
std::array<std::uint64_t, 257> bucketStarts(const NamedReads& reference) {
    std::array<std::uint64_t, 257> starts{};
    for (std::size_t b = 0; b < 256; ++b)
        starts[b + 1] = starts[b] + reference.buckets[b].size();
    return starts;
}

// The position of the read whose name's fingerprint is `key` among the reference's, if it is
// one of them.
std::optional<std::uint64_t> positionOf(const NamedReads& reference,
                                        const std::array<std::uint64_t, 257>& starts,
                                        const Fingerprint& key) {
    const NamedRead* read = findRead(reference.buckets, key);
    if (read == nullptr) return std::nullopt;
    const std::vector<NamedRead>& bucket = reference.buckets[read->high >> 56];
    return starts[read->high >> 56] + static_cast<std::uint64_t>(read - bucket.data());
}

// Ends the reading of the reference once every run's read is named.
struct AllNamed {};

// Adds every reference read that `bits` marks to `filter`.
void addLacking(const NamedReads& reference, const LackingBits& bits, FingerprintFilter& filter) {
    std::size_t b = 0;
    std::uint64_t bucketStart = 0;
    for (std::size_t word = 0; word < bits.size(); ++word) {
        for (std::uint64_t left = bits[word]; left != 0; left &= left - 1) {
            const std::uint64_t position =
                word * 64 + static_cast<unsigned>(std::countr_zero(left));
            while (position >= bucketStart + reference.buckets[b].size())
                bucketStart += reference.buckets[b++].size();
            filter.add(reference.buckets[b][position - bucketStart].high);
        }
    }
}

}  // namespace

LackingBits lackingBits(const PlacedRun& run) {
    LackingBits bits((run.at.size() + 63) / 64, 0);
    for (std::size_t p = 0; p < run.at.size(); ++p) {
        if (run.at[p] == 0) mark(bits, p);
    }
    return bits;
}

LackingBits lackingBits(const NamedReads& reference, const NamedReads& run) {
    LackingBits bits((reference.reads + 63) / 64, 0);
    std::uint64_t position = 0;
    for (std::size_t b = 0; b < 256; ++b) {
        const std::vector<NamedRead>& ours = reference.buckets[b];
        const std::vector<NamedRead>& theirs = run.buckets[b];
        std::size_t j = 0;
        for (const NamedRead& read : ours) {
            while (j < theirs.size() && theirs[j] < read)
                ++j;
            if (j == theirs.size() || !theirs[j].sameRead(read)) mark(bits, position);
            ++position;
        }
    }
    return bits;
}

std::vector<std::string> firstLackingNames(const Input& referenceInput, const TableRules& table,
                                           const NamedReads& reference,
                                           const std::vector<LackingBits>& runs,
                                           SharedProgress& progress, unsigned threads,
                                           const RunTasks& tasks, std::uint64_t splitFrom) {
    std::vector<std::string> names(runs.size());
    const std::array<std::uint64_t, 257> starts = bucketStarts(reference);
    std::vector<std::size_t> unnamed;
    const std::optional<std::uint64_t> first =
        positionOf(reference, starts, fingerprintOf(reference.firstRead));
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (runs[r].empty()) continue;
        if (first && marked(runs[r], *first)) {
            names[r] = reference.firstRead;
        } else {
            unnamed.push_back(r);
        }
    }
    if (unnamed.empty() || !referenceInput.format || !readableAgain(referenceInput)) return names;
    FingerprintFilter filter;
    for (const std::size_t r : unnamed)
        addLacking(reference, runs[r], filter);
    // The ranges after the first in which every run was named need not be read on.
    FirstFindingRange settled;
    // The first read of each of `pending` that `read` (range `range` of the file) holds, into
    // `found` (by run); false when the reading failed before it had found them all.
    const auto search = [&](const ByteReader& read, const std::string& path,
                            const TableRules& rules, std::vector<std::size_t> pending,
                            std::vector<std::string>& found, std::size_t range) {
        try {
            parseClusterBatches(
                *referenceInput.format, read, path,
                [&](std::span<const Membership> batch) {
                    if (settled.after(range)) throw AllNamed{};
                    for (const Membership& membership : batch) {
                        const Fingerprint key = fingerprintOf(membership.read);
                        if (!filter.mayHold(key.high)) continue;
                        const std::optional<std::uint64_t> position =
                            positionOf(reference, starts, key);
                        if (!position) continue;
                        std::erase_if(pending, [&](std::size_t r) {
                            if (!marked(runs[r], *position)) return false;
                            found[r] = membership.read;
                            return true;
                        });
                        if (pending.empty()) {
                            settled.found(range);
                            throw AllNamed{};
                        }
                    }
                },
                rules);
        } catch (const AllNamed&) {
        } catch (const std::exception&) {
            return false;  // the file changed since it was read, or cannot be read now
        }
        return true;
    };
    // A large table is searched in ranges side by side; each run takes the first range's find,
    // and a range stops once an earlier one has named every run.
    const InputFormat format = *referenceInput.format;
    const bool splittable = formatEntry(format).splitsInRanges;
    const std::optional<FileRanges> file =
        splittable && threads > 1 ? FileRanges::open(referenceInput.path) : std::nullopt;
    const std::optional<RangePlan> plan =
        file ? planRanges(referenceInput, table, threads, splitFrom, *file) : std::nullopt;
    if (!plan) {
        const ByteSource source = openInput(referenceInput.path);
        search(source.read, source.name, table, unnamed, names, 0);
        return names;
    }
    const std::size_t count = plan->ends.size();
    std::vector<std::vector<std::string>> found(count, std::vector<std::string>(runs.size()));
    std::vector<char> whole(count, 0);  // not vector<bool>, whose bits share words
    const auto searchRange = [&](std::size_t i) {
        whole[i] = search(rangeReader(*file, *plan, i, progress), referenceInput.path,
                          i == 0 ? table : plan->later, unnamed, found[i], i);
    };
    if (tasks) {
        tasks(count, searchRange);
    } else {
        for (std::size_t i = 0; i < count; ++i)
            searchRange(i);
    }
    for (const std::size_t r : unnamed) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!found[i][r].empty()) {
                names[r] = std::move(found[i][r]);
                break;
            }
            if (!whole[i]) break;  // what the range held past its failure is not known
        }
    }
    return names;
}

std::optional<std::uint32_t> lowestLackingIdentifier(const ReadClusterMap& reference,
                                                     const ReadClusterMap& run) {
    const EntryDecoder ours(reference);
    const EntryDecoder theirs(run);
    std::size_t span = 0;
    std::size_t at = 0;  // in run.spans[span]
    // The run's next key at or after `key`, in the mixed order that both are sorted in.
    const auto reaches = [&](std::uint32_t key) {
        for (; span < run.spans.size(); ++span, at = 0) {
            const EntrySpan& s = run.spans[span];
            for (; at < s.size; ++at) {
                const std::uint32_t next = theirs.key(s, s.data + at * theirs.entryBytes);
                if (next >= key) return next == key;
            }
        }
        return false;
    };
    std::optional<std::uint32_t> lowest;
    for (const EntrySpan& s : reference.spans) {
        for (std::size_t i = 0; i < s.size; ++i) {
            const std::uint32_t key = ours.key(s, s.data + i * ours.entryBytes);
            if (reaches(key)) continue;
            const std::uint32_t read = unmixRead(key);
            if (!lowest || read < *lowest) lowest = read;
        }
    }
    return lowest;
}

}  // namespace clusterscore::report
