// The allocator of a function's long lists: small arrays from the heap,
// large ones mapped on their own, and a mapped list growing in big steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ir/big_alloc.h"

using ir::ir::BigAlloc;
using ir::ir::big_alloc::grown_room;
using ir::ir::big_alloc::kLarge;
using ir::ir::big_alloc::kLargeBlockList;

TEST(BigAlloc, GrowthStepsTableOfCases) {
  struct Case {
    std::size_t have, usual, elem, want;
  };
  const Case cases[] = {
      {8, 32, 112, 32},                        // short: the usual step
      {4096, 8192, 112, 8192},                 // 896 KiB: still the usual step
      {8192, 16384, 112, 16 * 8192},           // would pass kLarge: sixteen times
      {kLarge, kLarge + kLarge / 2, 1, 16 * kLarge},
      {0, 1, kLarge, 1},                       // nothing yet: never less than asked
  };
  for (const Case& c : cases) EXPECT_EQ(grown_room(c.have, c.usual, c.elem), c.want) << c.have << " " << c.usual;
  // A block list is mapped from 32 KiB: 384 blocks of 96 bytes would pass it.
  EXPECT_EQ(grown_room(128, 256, 96, kLargeBlockList), 256u);
  EXPECT_EQ(grown_room(256, 384, 96, kLargeBlockList), 16u * 256);
}

// Strings own heap memory: a sanitizer build sees any element lost or
// freed twice as the list moves from the heap to a mapping and grows.
template <std::size_t Large>
void grow_past_mapping_and_back() {
  std::vector<std::string, BigAlloc<std::string, Large>> list;
  const std::size_t n = 3 * Large / sizeof(std::string);
  for (std::size_t i = 0; i < n; ++i) {
    if (list.size() == list.capacity())
      list.reserve(
          grown_room(list.capacity(), list.capacity() < 8 ? 8 : 2 * list.capacity(), sizeof(std::string), Large));
    list.push_back("element number " + std::to_string(i) + " long enough to be on the heap");
  }
  ASSERT_EQ(list.size(), n);
  EXPECT_EQ(list[0], "element number 0 long enough to be on the heap");
  EXPECT_EQ(list[n - 1], "element number " + std::to_string(n - 1) + " long enough to be on the heap");
  list.resize(10);
  list.shrink_to_fit();  // back from a mapping to the heap
  EXPECT_EQ(list[9], "element number 9 long enough to be on the heap");
}

TEST(BigAlloc, ListsKeepTheirElementsAcrossTheMappedSize) {
  grow_past_mapping_and_back<kLarge>();
  grow_past_mapping_and_back<kLargeBlockList>();
}
