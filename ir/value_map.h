// A map from value number to T for one function. Value numbers count up
// within a function, so those below a bound fixed per function index a
// vector; any number beyond it (only hand-built IR has such) goes to a hash
// map, so that a stray huge number costs no huge vector.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ir/ir.h"

namespace ir::value_map {

template <typename T>
class ValueMap {
 public:
  // Empties the map; numbers below `dense_limit` are kept in the vector.
  void reset(std::size_t dense_limit) {
    dense_.clear();
    sparse_.clear();
    limit_ = dense_limit;
  }
  const T* find(uint64_t id) const {
    if (id < dense_.size()) return dense_[id] ? &*dense_[id] : nullptr;
    if (sparse_.empty()) return nullptr;
    auto it = sparse_.find(id);
    return it == sparse_.end() ? nullptr : &it->second;
  }
  T* find(uint64_t id) { return const_cast<T*>(std::as_const(*this).find(id)); }
  bool contains(uint64_t id) const { return find(id) != nullptr; }
  void insert_or_assign(uint64_t id, T value) {
    if (id < limit_) {
      if (id >= dense_.size()) dense_.resize(std::min<std::size_t>(limit_, std::max<std::size_t>(id + 1, 2 * dense_.size())));
      dense_[id] = std::move(value);
    } else {
      sparse_.insert_or_assign(id, std::move(value));
    }
  }

 private:
  std::vector<std::optional<T>> dense_;
  std::unordered_map<uint64_t, T> sparse_;
  std::size_t limit_ = 0;
};

// The vector bound for a function's value maps: well above the number of
// its instructions, which value numbers hardly exceed.
inline std::size_t dense_value_limit(const ::ir::ir::Function& fn) {
  std::size_t count = 0;
  for (const auto& block : fn.blocks) count += block.instructions.size();
  return 16 * count + 4096;
}

}  // namespace ir::value_map
