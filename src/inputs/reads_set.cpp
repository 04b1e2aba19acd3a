/*
 * Builds a set of read fingerprints in sorted buckets and checks other inputs' reads against it.
 * Filling, sorting and searching all pick the bucket by the top byte of the fingerprint, so equal
 * reads meet in one bucket and buckets can be handled independently. Fingerprints cannot give a
 * name back, so both error paths parse a file a second time to find the name and line, and settle
 * for a plainer message where it cannot be reopened.
 */
#include "inputs/reads_set.hpp"

#include <algorithm>
#include <filesystem>
#include <span>
#include <system_error>

#include "inputs/named_parse.hpp"
#include "io/file_error.hpp"
#include "io/open_input.hpp"
#include "io/read_ahead.hpp"
#include "names/reads_file.hpp"
#include "names/summaries.hpp"
#include "util/fingerprint.hpp"
#include "util/thread_pool.hpp"

namespace clusterscore::report {

namespace {

bool readableAgain(const std::string& path) {
    // The error_code overload makes a path that cannot be examined count as not readable instead
    // of throwing.
    std::error_code error;
    return path != kStandardInputPath && std::filesystem::is_regular_file(path, error);
}

// Ends a search at the read it looked for.
struct Found {};

bool holds(const ReadsSet& set, const Fingerprint& key) {
    // The number 0 is what readReadsSet stores, so the search value equals the stored entry when
    // the read is there.
    const NamedRead read = namedRead(key, 0);
    const std::vector<NamedRead>& bucket = set.buckets[read.high >> 56];
    const auto at = std::lower_bound(bucket.begin(), bucket.end(), read);
    return at != bucket.end() && at->sameRead(read);
}

// The converter's error for the file's name listed twice, which a table of names finds.
[[noreturn]] void failOnRepeat(const std::string& path, NameSuffixes drop) {
    // Expected to throw while the table fills. If it returns, the names differ and just their
    // fingerprints agree, which the last throw reports.
    const ByteSource source = openInput(path);
    ReadNames names;
    readReadNames(readAhead(source.read), source.name, names, drop);
    // Two names of one fingerprint: not seen at 96 bits.
    throw InputError(source.name, "two read names could not be told apart");
}

}  // namespace

ReadsSet readReadsSet(const std::string& path, NameSuffixes drop, unsigned threads,
                      SharedProgress& progress) {
    ReadsSet set;
    set.path = path;
    ByteSource source = openInput(path);
    set.name = source.name;
    forEachReadName(readAhead(progress.counting(std::move(source.read))), source.name, drop,
                    [&](std::string_view name, std::uint64_t) {
                        const NamedRead read = namedRead(fingerprintOf(name), 0);
                        // A high word starting with byte 0x2A goes to bucket 42.
                        set.buckets[read.high >> 56].push_back(read);
                    });
    // One char a bucket, not vector<bool>: tasks write their flags at the same time, and packed
    // bits would share a byte and race.
    std::vector<char> repeated(set.buckets.size(), 0);
    forEachTask(set.buckets.size(), threads, [&](std::size_t b) {
        std::vector<NamedRead>& bucket = set.buckets[b];
        std::sort(bucket.begin(), bucket.end());
        // Sorting has put equal reads side by side, so comparing neighbours finds a repeat.
        repeated[b] = std::adjacent_find(bucket.begin(), bucket.end(),
                                         [](const NamedRead& a, const NamedRead& c) {
                                             return a.sameRead(c);
                                         }) != bucket.end();
    });
    if (std::find(repeated.begin(), repeated.end(), 1) != repeated.end()) {
        // Standard input and pipes have been consumed by now, so the repeat cannot be looked up by
        // name.
        if (!readableAgain(path)) {
            throw InputError(set.name,
                             "a read is listed twice; give the file by its path to "
                             "have the repeat named");
        }
        failOnRepeat(path, drop);
    }
    for (const std::vector<NamedRead>& bucket : set.buckets)
        set.reads += bucket.size();
    if (set.reads == 0) {
        throw InputError(set.name,
                         "holds no reads, so no input can name a read of it (the --reads file)");
    }
    return set;
}

std::uint64_t readsOutside(const ReadsSet& set, const ReadBuckets& buckets) {
    std::uint64_t outside = 0;
    for (std::size_t b = 0; b < buckets.size(); ++b) {
        const std::vector<NamedRead>& reads = buckets[b];
        const std::vector<NamedRead>& known = set.buckets[b];
        // Both sides are sorted, so the search resumes where the last one stopped. With 10, 20, 30
        // known and 10, 25, 30 read, 25 stops at 30 and counts as outside, then 30 matches there.
        auto at = known.begin();
        for (const NamedRead& read : reads) {
            at = std::lower_bound(at, known.end(), read);
            outside += at == known.end() || !at->sameRead(read);
        }
    }
    return outside;
}

void failOnReadOutside(const Input* input, const std::string& place, const TableRules& table,
                       const ReadsSet& set, std::uint64_t outside, SharedProgress& progress) {
    if (input != nullptr && input->format && readableAgain(input->path)) {
        std::string read;
        std::uint64_t line = 0;
        try {
            const ByteSource source = openNamed(*input, progress);
            parseClusterBatches(
                *input->format, source.read, source.name,
                [&](std::span<const Membership> batch) {
                    for (const Membership& membership : batch) {
                        if (holds(set, fingerprintOf(membership.read))) continue;
                        // Copied into variables outside the try, since the throw unwinds the parse
                        // before the message is built.
                        read = membership.read;
                        line = membership.line;
                        // Leaves the parse from inside its callback. Found does not derive from
                        // std::exception, so the general handler below cannot take it.
                        throw Found{};
                    }
                },
                table);
        } catch (const Found&) {
            // Thrown from a handler, so the sibling handler below does not catch it and it reaches
            // the caller.
            throw InputError(input->path, line, notInReadsFile(read, set.path, *input->format));
        } catch (const std::exception&) {
            // The file changed since it was read, or cannot be read now: the count below.
        }
    }
    const bool piped = input != nullptr && input->path == kStandardInputPath;
    throw InputError(piped ? kStandardInputName : place, plural(outside, "read") +
                                                             (outside == 1 ? " is" : " are") +
                                                             " not in the reads file " + set.path);
}

}  // namespace clusterscore::report
