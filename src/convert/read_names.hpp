// Read names and the identifiers written for them.
//
// `ReadNames` numbers names 0, 1, 2, ... in the order they are added and finds a name's number.
// It knows names by their 128-bit fingerprints (util/fingerprint.hpp) in a FingerprintTable,
// 25 to 36 bytes a name whatever its length, the table growing as names come. Given the
// read_ids.tsv output, as the converter gives it, it writes each new name there as it comes
// ("IDENTIFIER<TAB>NAME", in number order) and keeps none; without one (tests, fuzz targets)
// it keeps them, for `name`. Two distinct names would be taken for one only if their
// fingerprints were equal in the 127 bits the table compares, a chance of about n^2 / 2^128
// among n names (2^-64 at 2^32 names), which we accept in exchange for holding no names: such
// a merge would not be detected. Numbers are 32-bit: adding a name past 2^32 throws
// `std::length_error`, since the identifiers would repeat. `identifierText` writes a number as
// a cluster file takes it, a signed 32-bit decimal: numbers above 2147483647 come out negative
// (two's complement), so reads past 2^31 keep distinct identifiers that the scorer reads back
// to the same 32 bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/fingerprint_table.hpp"
#include "convert/output_file.hpp"
#include "util/fingerprint.hpp"

namespace clusterscore {

class ReadNames {
  public:
    // Keeps every name, for `name`: for tests and fuzz targets, which look at the names.
    ReadNames() = default;
    // Writes each new name to `readIds` and keeps none: the converter's way.
    explicit ReadNames(OutputFile* readIds) : readIds_(readIds), keep_(false) {}

    std::optional<std::uint32_t> find(const Fingerprint& name) const { return table_.find(name); }
    std::optional<std::uint32_t> find(std::string_view name) const {
        return find(fingerprintOf(name));
    }
    // The number of `name` (whose fingerprint is `key`), adding it first if it is new.
    std::uint32_t add(std::string_view name, const Fingerprint& key) {
        bool added = false;
        const auto next = static_cast<std::uint32_t>(table_.size());
        if (table_.size() >= (std::uint64_t{1} << 32)) checkRoom(key);
        const std::uint32_t number = table_.findOrAdd(key, next, added);
        if (added && readIds_ != nullptr) {
            readIds_->appendIdentifier(number);
            readIds_->append('\t');
            readIds_->append(name);
            readIds_->append('\n');
        }
        if (added && keep_) {
            kept_.append(name);
            keptEnds_.push_back(kept_.size());
        }
        return number;
    }
    std::uint32_t add(std::string_view name) { return add(name, fingerprintOf(name)); }
    void prefetch(const Fingerprint& name) const { table_.prefetch(name); }
    // See FingerprintTable::prefetchFromAnotherThread.
    void prefetchFromAnotherThread(const Fingerprint& name) const {
        table_.prefetchFromAnotherThread(name);
    }
    std::uint64_t size() const { return table_.size(); }
    // The name numbered `number`, when names are kept; throws std::logic_error when they are
    // not.
    std::string_view name(std::uint32_t number) const;

  private:
    // Throws when `key` is new and would be name number 2^32.
    void checkRoom(const Fingerprint& key) const;

    FingerprintTable table_;
    OutputFile* readIds_ = nullptr;
    bool keep_ = true;
    std::string kept_;                     // the kept names, end to end
    std::vector<std::uint64_t> keptEnds_;  // name n ends at keptEnds_[n]
};

std::string identifierText(std::uint32_t number);

}  // namespace clusterscore
