// Writes a reproducible benchmark data set of named reads: a truth table and one evaluated
// clustering in each format clusterscore-convert reads, with every read named by a UUID.
//
//   generate_named --reads N [--seed S] [--truth PATH] [--mmseqs PATH] [--cdhit PATH]
//                  [--uc PATH] [--meta PATH]
//
// The clusterings come from the model of generate.cpp (realistic mode, no repeated reads, since
// the converter refuses a read listed twice outside --uc input). All run files describe the same
// evaluated clustering, so they must score alike:
//   --truth   NAME<TAB>LABEL, one line per reference read in read order, labels "gene<N>".
//   --mmseqs  REPRESENTATIVE<TAB>MEMBER grouped by cluster, the representative's own line first,
//             as `mmseqs createtsv` writes it.
//   --cdhit   CD-HIT .clstr: ">Cluster K", then "I<TAB>LENnt, >NAME... *" for the
//             representative and "I<TAB>LENnt, >NAME... at +/97.50%" for the other members.
//   --uc      VSEARCH --uc, records in a shuffled processing order as a clustering run emits them:
//             S when a cluster's first read (its centroid) comes up, H for the later members,
//             N for the reads of singleton clusters (unclustered), C summaries at the end.
// Read names, lengths, strands and identities are hashes of the read index under a key drawn
// from the seed, so a read carries the same length in every file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cluster_model.hpp"

namespace {

using namespace bench;

// splitmix64's finalizer: a bijection of the 64-bit space.
std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// What the files say about each read: its UUID and made-up sequencing facts.
class ReadFacts {
  public:
    static constexpr std::size_t kNameLength = 36;

    explicit ReadFacts(Rng& rng) : nameKey_(rng.next()), factKey_(rng.next()) {}

    // A version-4 UUID, lowercase, 8-4-4-4-12. Its 120 free nibbles take all 64 bits of a
    // bijection of the index first, so distinct reads get distinct names.
    void name(std::uint64_t read, char* out) const {
        const std::uint64_t high = mix(read + nameKey_);
        const std::uint64_t low = mix(high ^ nameKey_);
        static constexpr char kHex[] = "0123456789abcdef";
        int bit = 64;
        int lowBit = 64;
        std::size_t at = 0;
        for (int nibble = 0; nibble < 32; ++nibble) {
            if (nibble == 8 || nibble == 12 || nibble == 16 || nibble == 20) out[at++] = '-';
            unsigned value;
            if (nibble == 12) {
                value = 4;  // the version
            } else if (nibble == 16) {
                value = 8 | static_cast<unsigned>(low & 3);  // the variant, 10xx
            } else if (bit > 0) {
                bit -= 4;
                value = static_cast<unsigned>(high >> bit) & 15;
            } else {
                lowBit -= 4;
                value = static_cast<unsigned>(low >> lowBit) & 15;
            }
            out[at++] = kHex[value];
        }
    }
    unsigned length(std::uint64_t read) const {  // 1200-1799 nt, an amplicon's spread
        return 1200 + static_cast<unsigned>(mix(read ^ factKey_) % 600);
    }
    // Identity to the representative in hundredths of a percent (95.00-99.99), and the strand.
    unsigned identity(std::uint64_t read) const {
        return 9500 + static_cast<unsigned>((mix(read ^ factKey_) >> 20) % 500);
    }
    char strand(std::uint64_t read) const {
        return (mix(read ^ factKey_) >> 40) % 4 == 0 ? '-' : '+';
    }

  private:
    std::uint64_t nameKey_;
    std::uint64_t factKey_;
};

// Buffered output with the few appends the formats need.
class Writer {
  public:
    explicit Writer(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "wb")) {
        if (!file_) throw std::runtime_error("cannot write " + path);
        buffer_.resize(1 << 22);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() {
        if (file_) std::fclose(file_);
    }
    Writer& text(std::string_view s) {
        room(s.size());
        std::memcpy(buffer_.data() + used_, s.data(), s.size());
        used_ += s.size();
        return *this;
    }
    Writer& put(char c) {
        room(1);
        buffer_[used_++] = c;
        return *this;
    }
    Writer& number(std::uint64_t value) {
        char digits[20];
        int count = 0;
        do
            digits[count++] = static_cast<char>('0' + value % 10);
        while ((value /= 10) != 0);
        room(count);
        while (count > 0)
            buffer_[used_++] = digits[--count];
        return *this;
    }
    Writer& hundredths(unsigned value) {  // 9750 -> "97.50"
        number(value / 100).put('.');
        return put(static_cast<char>('0' + value / 10 % 10))
            .put(static_cast<char>('0' + value % 10));
    }
    Writer& name(const ReadFacts& facts, std::uint64_t read) {
        room(ReadFacts::kNameLength);
        facts.name(read, buffer_.data() + used_);
        used_ += ReadFacts::kNameLength;
        return *this;
    }
    void close() {
        flush();
        const int status = std::fclose(file_);
        file_ = nullptr;
        if (status != 0) throw std::runtime_error("error writing " + path_);
    }

  private:
    void room(std::size_t size) {
        if (used_ + size > buffer_.size()) flush();
    }
    void flush() {
        if (std::fwrite(buffer_.data(), 1, used_, file_) != used_)
            throw std::runtime_error("error writing " + path_);
        used_ = 0;
    }
    std::string path_;
    std::FILE* file_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

void writeTruth(const Clustering& reference, std::uint64_t n, const ReadFacts& facts,
                const std::string& path) {
    std::vector<std::uint32_t> label(n);
    for (std::size_t c = 0; c < reference.size(); ++c)
        for (const std::uint32_t read : reference[c])
            label[read] = static_cast<std::uint32_t>(c);
    Writer out(path);
    for (std::uint64_t read = 0; read < n; ++read)
        out.name(facts, read).text("\tgene").number(label[read]).put('\n');
    out.close();
}

void writeMmseqs(const Clustering& clusters, const ReadFacts& facts, const std::string& path) {
    Writer out(path);
    for (const Cluster& cluster : clusters)
        for (const std::uint32_t member : cluster)
            out.name(facts, cluster[0]).put('\t').name(facts, member).put('\n');
    out.close();
}

void writeCdhit(const Clustering& clusters, const ReadFacts& facts, const std::string& path) {
    Writer out(path);
    for (std::size_t c = 0; c < clusters.size(); ++c) {
        out.text(">Cluster ").number(c).put('\n');
        for (std::size_t i = 0; i < clusters[c].size(); ++i) {
            const std::uint32_t read = clusters[c][i];
            out.number(i).put('\t').number(facts.length(read)).text("nt, >").name(facts, read);
            if (i == 0) {
                out.text("... *\n");
            } else {
                out.text("... at ").put(facts.strand(read)).put('/');
                out.hundredths(facts.identity(read)).text("%\n");
            }
        }
    }
    out.close();
}

void writeUc(const Clustering& clusters, const ReadFacts& facts, Rng& rng,
             const std::string& path) {
    struct Slot {
        std::uint32_t cluster;
        std::uint32_t member;
    };
    std::vector<Slot> order;
    for (std::size_t c = 0; c < clusters.size(); ++c)
        for (std::size_t i = 0; i < clusters[c].size(); ++i)
            order.push_back({static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(i)});
    rng.shuffle(order);

    constexpr std::uint32_t kNone = ~0u;
    std::vector<std::uint32_t> number(clusters.size(), kNone);  // the uc cluster number
    std::vector<std::uint32_t> centroid;                        // per uc cluster number
    Writer out(path);
    for (const Slot slot : order) {
        const Cluster& cluster = clusters[slot.cluster];
        const std::uint32_t read = cluster[slot.member];
        const unsigned length = facts.length(read);
        if (cluster.size() == 1) {
            out.text("N\t*\t").number(length).text("\t*\t*\t*\t*\t*\t").name(facts, read);
            out.text("\t*\n");
        } else if (number[slot.cluster] == kNone) {
            number[slot.cluster] = static_cast<std::uint32_t>(centroid.size());
            centroid.push_back(read);
            out.text("S\t").number(number[slot.cluster]).put('\t').number(length);
            out.text("\t*\t*\t*\t*\t*\t").name(facts, read).text("\t*\n");
        } else {
            out.text("H\t").number(number[slot.cluster]).put('\t').number(length).put('\t');
            const unsigned identity = facts.identity(read);  // VSEARCH prints one decimal
            out.number(identity / 100).put('.').put(static_cast<char>('0' + identity / 10 % 10));
            out.put('\t').put(facts.strand(read));
            out.text("\t0\t0\t").number(length).text("M\t").name(facts, read).put('\t');
            out.name(facts, centroid[number[slot.cluster]]).put('\n');
        }
    }
    std::vector<std::uint64_t> sizes(centroid.size());
    for (std::size_t c = 0; c < clusters.size(); ++c)
        if (number[c] != kNone) sizes[number[c]] = clusters[c].size();
    for (std::size_t k = 0; k < centroid.size(); ++k) {
        out.text("C\t").number(k).put('\t').number(sizes[k]).text("\t*\t*\t*\t*\t*\t");
        out.name(facts, centroid[k]).text("\t*\n");
    }
    out.close();
}

[[noreturn]] void usage() {
    std::fputs(
        "usage: generate_named --reads N [--seed S] [--truth PATH] [--mmseqs PATH]\n"
        "                      [--cdhit PATH] [--uc PATH] [--meta PATH]\n",
        stderr);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t n = 0;
    std::uint64_t seed = 1;
    std::string truthPath, mmseqsPath, cdhitPath, ucPath, metaPath;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--reads")
            n = std::stoull(value);
        else if (option == "--seed")
            seed = std::stoull(value);
        else if (option == "--truth")
            truthPath = value;
        else if (option == "--mmseqs")
            mmseqsPath = value;
        else if (option == "--cdhit")
            cdhitPath = value;
        else if (option == "--uc")
            ucPath = value;
        else if (option == "--meta")
            metaPath = value;
        else
            usage();
    }
    // Read indices and cluster numbers are 32-bit in the model.
    if (argc % 2 == 0 || n < 10 || n > 4'000'000'000ull) usage();
    try {
        Rng rng(seed);
        Clustering reference = assignReads(realisticSizes(n, rng), n, rng);
        const Clustering evaluated = deriveEvaluated(reference, n, rng);
        shuffleAll(reference, rng);
        const ReadFacts facts(rng);
        if (!truthPath.empty()) writeTruth(reference, n, facts, truthPath);
        if (!mmseqsPath.empty()) writeMmseqs(evaluated, facts, mmseqsPath);
        if (!cdhitPath.empty()) writeCdhit(evaluated, facts, cdhitPath);
        if (!ucPath.empty()) writeUc(evaluated, facts, rng, ucPath);
        if (!metaPath.empty()) {
            std::FILE* meta = std::fopen(metaPath.c_str(), "w");
            if (!meta) throw std::runtime_error("cannot write " + metaPath);
            // Distinct reads over truth and run: all n reference reads plus the added ones.
            std::fprintf(meta,
                         "reads %llu\ndistinct_reads %llu\nref_clusters %zu\neval_clusters %zu\n"
                         "ref_tokens %llu\neval_tokens %llu\n",
                         static_cast<unsigned long long>(n),
                         static_cast<unsigned long long>(n + n / 100), reference.size(),
                         evaluated.size(), static_cast<unsigned long long>(tokens(reference)),
                         static_cast<unsigned long long>(tokens(evaluated)));
            std::fclose(meta);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "generate_named: %s\n", e.what());
        return 1;
    }
    return 0;
}
