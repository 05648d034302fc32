// A list that grows a block at a time: nothing is moved as it grows, it
// holds no more room than its last block, and an element is found with a
// shift and a mask.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace common::block_list {

template <typename T, unsigned kShift = 12>
class BlockList {
 public:
  T& operator[](size_t i) { return blocks_[i >> kShift][i & kMask]; }
  const T& operator[](size_t i) const { return blocks_[i >> kShift][i & kMask]; }
  size_t size() const { return size_; }
  void push_back(const T& v) {
    if (tail_ == end_) next_block();
    *tail_++ = v;
    ++size_;
  }
  // Grows to `n` elements, the new ones T{}.
  void resize(size_t n) {
    while (size_ < n) push_back(T{});
  }
  void clear() {
    blocks_.clear();
    size_ = 0;
    tail_ = end_ = nullptr;
  }
  // Empty, keeping the first block for the next elements: for a list
  // that is filled and emptied over and over.
  void clear_keep_first() { truncate(0); }
  // Keeps the first `n` elements, and the block the next one goes to.
  void truncate(size_t n) {
    if (n >= size_) return;
    size_ = n;
    if (blocks_.size() > (n >> kShift) + 1) blocks_.resize((n >> kShift) + 1);
    tail_ = end_ = nullptr;
    if ((n & kMask) != 0) {
      T* block = blocks_[n >> kShift].get();
      tail_ = block + (n & kMask);
      end_ = block + kSize;
    }
  }

 private:
  static constexpr size_t kSize = size_t{1} << kShift;
  static constexpr size_t kMask = kSize - 1;
  // The block that element `size_` goes to, made when there is none.
  [[gnu::noinline]] void next_block() {
    const size_t b = size_ >> kShift;
    if (b == blocks_.size()) blocks_.emplace_back(new T[kSize]);
    tail_ = blocks_[b].get();
    end_ = tail_ + kSize;
  }
  std::vector<std::unique_ptr<T[]>> blocks_;
  size_t size_ = 0;
  // Where the next element goes, and the end of its block.
  T* tail_ = nullptr;
  T* end_ = nullptr;
};

}  // namespace common::block_list
