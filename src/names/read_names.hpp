// Read names and the identifiers written for them.
//
// `ReadNames` numbers names 0, 1, 2, ... in the order they are added and finds a name's number.
// It knows names by their 128-bit fingerprints (util/fingerprint.hpp) in a FingerprintTable,
// 25 to 36 bytes a name whatever its length, the table growing as names come. It keeps no name:
// each new one goes, with its number, to the sink it was given, if any (the converter writes
// read_ids.tsv from it, tests keep the names). Two distinct names would be taken for one only
// if their
// fingerprints were equal in the 127 bits the table compares, a chance of about n^2 / 2^128
// among n names (2^-64 at 2^32 names), which we accept in exchange for holding no names: such
// a merge would not be detected. Numbers are 32-bit: adding a name past 2^32 throws
// `std::length_error`, since the identifiers would repeat. A number is written as a cluster
// file takes it by util/identifier_text.hpp.
//
// Names whose numbers are known already, such as those of an earlier call's numbering, may be
// added from several threads at once: `addNumbered` adds a name as the number given, each
// thread taking the names of shards of its own (`shardOf`, below `kShards`), one thread a shard
// at a time. The sink is not told of them until `tellNumbered` says so, in number order, and
// `size()` counts them once `endNumbered()` has run, when every such thread is done.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "util/fingerprint.hpp"
#include "util/fingerprint_table.hpp"
#include "util/identifier_text.hpp"

namespace clusterscore {

class ReadNames {
  public:
    // Told of each new name, in number order, as it is added.
    using NewNameSink = std::function<void(std::uint32_t number, std::string_view name)>;

    ReadNames() = default;
    explicit ReadNames(NewNameSink onNewName) : onNewName_(std::move(onNewName)) {}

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
        if (added && onNewName_) onNewName_(number, name);
        return number;
    }
    std::uint32_t add(std::string_view name) { return add(name, fingerprintOf(name)); }
    void prefetch(const Fingerprint& name) const { table_.prefetch(name); }

    static constexpr std::size_t kShards = FingerprintTable::kShards;
    static std::size_t shardOf(const Fingerprint& name) { return FingerprintTable::shardOf(name); }
    // The number of the name whose fingerprint is `key`: `number` when it is new and so added.
    // The caller keeps numbers below 2^32 and distinct, as `add` would give them.
    std::uint32_t addNumbered(const Fingerprint& key, std::uint32_t number) {
        bool added = false;
        return table_.findOrAddInShard(key, number, added);
    }
    void tellNumbered(std::uint32_t number, std::string_view name) const {
        if (onNewName_) onNewName_(number, name);
    }
    void endNumbered() { table_.recount(); }
    std::uint64_t size() const { return table_.size(); }

  private:
    // Throws when `key` is new and would be name number 2^32.
    void checkRoom(const Fingerprint& key) const;

    FingerprintTable table_;
    NewNameSink onNewName_;
};

}  // namespace clusterscore
