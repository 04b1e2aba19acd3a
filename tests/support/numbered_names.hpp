// The names a ReadNames numbered, in number order, as its sink of new names was told them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "names/read_names.hpp"

namespace clusterscore::test_support {

// A ReadNames that keeps the names its sink is told, which must come numbered 0, 1, 2, ...
class KeptNames : public ReadNames {
  public:
    KeptNames()
        : ReadNames([this](std::uint32_t number, std::string_view name) {
              EXPECT_EQ(number, kept_.size());
              kept_.emplace_back(name);
          }) {}
    const std::string& name(std::uint32_t number) const { return kept_.at(number); }
    const std::vector<std::string>& all() const { return kept_; }

  private:
    std::vector<std::string> kept_;
};

// Runs `fill` on a ReadNames and returns the names it numbered, in number order.
inline std::vector<std::string> numberedNames(const std::function<void(ReadNames&)>& fill) {
    KeptNames kept;
    fill(kept);
    return kept.all();
}

}  // namespace clusterscore::test_support
