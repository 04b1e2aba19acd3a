/*
 * Finds the reads of the reference that a run lacks and picks one to name for each run. Where
 * reads are matched by name, a run's lacking reads become one bit per reference position,
 * positions counting through the buckets in order. firstLackingNames then turns names back into
 * positions to test those bits, reading the reference again where its first read does not settle
 * every run. Where reads are numeric identifiers, the last function compares two sorted maps
 * directly and needs no bits.
 */
#include "report/lacking_reads.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <span>

#include "io/open_input.hpp"
#include "names/cluster_formats.hpp"
#include "util/fingerprint.hpp"

namespace clusterscore::report {

namespace {

// Position 70 is bit 6 of word 1: 70 >> 6 is 1 and 70 & 63 is 6. The one is 64 bits wide because
// the shift goes up to 63.
void mark(LackingBits& bits, std::uint64_t position) {
    bits[position >> 6] |= std::uint64_t{1} << (position & 63);
}

bool marked(const LackingBits& bits, std::uint64_t position) {
    return ((bits[position >> 6] >> (position & 63)) & 1) != 0;
}

// Where each of the reference's buckets starts among its positions.
std::array<std::uint64_t, 257> bucketStarts(const NamedReads& reference) {
    // One entry more than there are buckets, so the last holds the total: buckets of 3 and 2 reads
    // start at 0 and 3, and the next at 5.
    std::array<std::uint64_t, 257> starts{};
    for (std::size_t b = 0; b < 256; ++b)
        starts[b + 1] = starts[b] + reference.buckets[b].size();
    return starts;
}

// The position of the read named `name` among the reference's, if it is one of them.
std::optional<std::uint64_t> positionOf(const NamedReads& reference,
                                        const std::array<std::uint64_t, 257>& starts,
                                        std::string_view name) {
    const NamedRead read = namedRead(fingerprintOf(name), 0);
    // The top byte of the fingerprint picks the bucket, and the binary search relies on that
    // bucket being sorted.
    const std::vector<NamedRead>& bucket = reference.buckets[read.high >> 56];
    const auto at = std::lower_bound(bucket.begin(), bucket.end(), read);
    if (at == bucket.end() || !at->sameRead(read)) return std::nullopt;
    return starts[read.high >> 56] + static_cast<std::uint64_t>(at - bucket.begin());
}

// Ends the reading of the reference once every run's read is named.
struct AllNamed {};

}  // namespace

LackingBits lackingBits(const PlacedRun& run) {
    // Rounded up to whole words: 65 reads take two words, 64 take one and none take none.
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
        // Both buckets are sorted, so j moves forward through the run's bucket once for all of the
        // reference's reads in it.
        std::size_t j = 0;
        for (const NamedRead& read : ours) {
            while (j < theirs.size() && theirs[j] < read)
                ++j;
            if (j == theirs.size() || !theirs[j].sameRead(read)) mark(bits, position);
            // Counted for present reads too, which keeps it equal to what positionOf gives for the
            // same read.
            ++position;
        }
    }
    return bits;
}

std::vector<std::string> firstLackingNames(const Input& referenceInput, const TableRules& table,
                                           const NamedReads& reference,
                                           const std::vector<LackingBits>& runs) {
    std::vector<std::string> names(runs.size());
    const std::array<std::uint64_t, 257> starts = bucketStarts(reference);
    std::vector<std::size_t> unnamed;
    const std::optional<std::uint64_t> first = positionOf(reference, starts, reference.firstRead);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        // A run without bits is passed over and its name stays empty.
        if (runs[r].empty()) continue;
        if (first && marked(runs[r], *first)) {
            names[r] = reference.firstRead;
        } else {
            unnamed.push_back(r);
        }
    }
    std::error_code error;
    // The second reading needs a parsed format and a regular file, as standard input or a pipe
    // cannot be read from its start again. With the error code, a failed check counts as not
    // regular instead of throwing.
    if (unnamed.empty() || !referenceInput.format || referenceInput.path == kStandardInputPath ||
        !std::filesystem::is_regular_file(referenceInput.path, error)) {
        return names;
    }
    try {
        const ByteSource source = openInput(referenceInput.path);
        parseClusterBatches(
            *referenceInput.format, source.read, source.name,
            [&](std::span<const Membership> batch) {
                for (const Membership& membership : batch) {
                    const std::optional<std::uint64_t> position =
                        positionOf(reference, starts, membership.read);
                    if (!position) continue;
                    // Each run takes the first read in file order that it lacks, then leaves the
                    // list, so later reads cannot replace its name.
                    std::erase_if(unnamed, [&](std::size_t r) {
                        if (!marked(runs[r], *position)) return false;
                        names[r] = membership.read;
                        return true;
                    });
                    if (unnamed.empty()) throw AllNamed{};
                }
            },
            table);
    } catch (const AllNamed&) {
    } catch (const std::exception&) {
        // A file changed since it was read, or unreadable now: the names found so far stand.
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
                // The cursor stays on this entry, which may be the match for a later, larger key.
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
            // The mixed order is not the order of identifiers, so the first lacking key need not
            // be the lowest read and the scan goes on to the end.
            const std::uint32_t read = unmixRead(key);
            if (!lowest || read < *lowest) lowest = read;
        }
    }
    return lowest;
}

}  // namespace clusterscore::report
