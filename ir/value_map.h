// A map from value number to T for one function at a time. Value numbers
// count up within a function, so those below a bound fixed per function
// index a vector; any number beyond it (only hand-built IR has such) goes to
// a hash map, so that a stray huge number costs no huge vector. The map is
// emptied in constant time: each vector entry is stamped with the function
// it was written for, so the storage is kept from function to function and
// never cleared.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ir/ir.h"

namespace ir::value_map {

template <typename T>
class ValueMap {
 public:
  // Empties the map; numbers below `dense_limit` are kept in the vector,
  // which is given room for `expected` of them at once (about the numbers
  // a function has), so that a large function's map is not moved while it
  // grows, which would hold it twice for a moment. The room is only
  // written (and so only takes memory) as far as the numbers go.
  void reset(std::size_t dense_limit, std::size_t expected = 0) {
    if (++stamp_ == 0) {
      // The stamp wrapped: the old stamps must not match again.
      for (Entry& e : dense_) e.stamp = 0;
      stamp_ = 1;
    }
    if (!sparse_.empty()) sparse_.clear();
    limit_ = dense_limit;
    expected = std::min(expected, limit_);
    if (expected > dense_.capacity()) [[unlikely]] dense_.reserve(expected);
    dense_size_ = std::min(dense_.size(), limit_);
  }
  const T* find(uint64_t id) const {
    // One comparison for the usual number: below both the bound and the
    // vector's size.
    if (id < dense_size_) return dense_[id].stamp == stamp_ ? &dense_[id].value : nullptr;
    if (id < limit_ || sparse_.empty()) return nullptr;
    auto it = sparse_.find(id);
    return it == sparse_.end() ? nullptr : &it->second;
  }
  T* find(uint64_t id) { return const_cast<T*>(std::as_const(*this).find(id)); }
  bool contains(uint64_t id) const { return find(id) != nullptr; }
  void insert_or_assign(uint64_t id, T value) {
    if (id < limit_) {
      if (id >= dense_size_) grow(id, value);
      Entry& e = dense_[id];
      e.value = std::move(value);
      e.stamp = stamp_;
    } else {
      sparse_.insert_or_assign(id, std::move(value));
    }
  }

 private:
  [[gnu::noinline]] void grow(uint64_t id, const T& value) {
    const std::size_t have = dense_.size(), room = dense_.capacity();
    std::size_t n = std::max<std::size_t>(id + 1, 2 * have);
    // Within the room already there, in smaller steps: what is written
    // beyond the last number is memory taken for nothing.
    if (id < room) n = std::min(room, std::max<std::size_t>(id + 1, have + have / 4 + 64));
    n = std::min<std::size_t>(limit_, n);
    // New entries are copies of this value under a stale stamp, so T
    // needs no empty state.
    dense_.resize(n, Entry{value, 0});
    dense_size_ = n;  // n <= limit_
  }

  struct Entry {
    T value;
    uint32_t stamp;  // current when equal to `stamp_`
  };
  std::vector<Entry> dense_;
  std::size_t dense_size_ = 0;  // the smaller of dense_.size() and limit_
  std::unordered_map<uint64_t, T> sparse_;
  std::size_t limit_ = 0;
  uint32_t stamp_ = 1;
};

// One flag per value number, for passes that only mark values: a byte per
// number below a bound fixed up front, a hash set beyond it. The bytes are
// added as numbers are set, so a generous bound costs nothing.
class ValueFlags {
 public:
  explicit ValueFlags(std::size_t bound) : limit_(bound) {}
  void set(uint64_t id) {
    if (id < dense_.size()) dense_[id] = 1;
    else set_beyond(id);
  }
  bool test(uint64_t id) const {
    if (id < limit_) return id < dense_.size() && dense_[id] != 0;
    return !sparse_.empty() && sparse_.count(id) != 0;
  }

 private:
  [[gnu::noinline]] void set_beyond(uint64_t id) {
    if (id < limit_) {
      // Grown in few steps: a function's numbers mostly run to the hundreds.
      const std::size_t want = std::max<std::size_t>({id + 1, 2 * dense_.size(), 1024});
      dense_.resize(std::min<std::size_t>(limit_, want), 0);
      dense_[id] = 1;
    } else {
      sparse_.insert(id);
    }
  }

  std::vector<char> dense_;
  std::unordered_set<uint64_t> sparse_;
  std::size_t limit_;
};

namespace detail {
// Well above a function's number of instructions, which value numbers
// hardly exceed.
inline std::size_t limit_for(std::size_t instruction_count) { return 16 * instruction_count + 4096; }
}  // namespace detail

// The number of a function's instructions, which its value numbers mostly
// stay below.
inline std::size_t instruction_count(const ir::Function& fn) {
  std::size_t count = 0;
  for (const auto& block : fn.blocks) count += block.instructions.size();
  return count;
}

// The vector bound for a function's value maps.
inline std::size_t dense_value_limit(const ir::Function& fn) { return detail::limit_for(instruction_count(fn)); }

}  // namespace ir::value_map
