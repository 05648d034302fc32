// A list that grows a block at a time: nothing is moved as it grows, it
// holds no more room than its last block, and an element is found with a
// shift and a mask.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace as::block_list {

template <typename T, unsigned kShift = 12>
class BlockList {
 public:
  T& operator[](size_t i) { return blocks_[i >> kShift][i & kMask]; }
  const T& operator[](size_t i) const { return blocks_[i >> kShift][i & kMask]; }
  size_t size() const { return size_; }
  void push_back(const T& v) {
    if ((size_ >> kShift) == blocks_.size()) blocks_.emplace_back(new T[size_t{1} << kShift]);
    (*this)[size_++] = v;
  }
  // Grows to `n` elements, the new ones T{}.
  void resize(size_t n) {
    while (size_ < n) push_back(T{});
  }
  void clear() {
    blocks_.clear();
    size_ = 0;
  }
  // Empty, keeping the first block for the next elements: for a list
  // that is filled and emptied over and over.
  void clear_keep_first() {
    if (blocks_.size() > 1) blocks_.resize(1);
    size_ = 0;
  }

 private:
  static constexpr size_t kMask = (size_t{1} << kShift) - 1;
  std::vector<std::unique_ptr<T[]>> blocks_;
  size_t size_ = 0;
};

}  // namespace as::block_list
