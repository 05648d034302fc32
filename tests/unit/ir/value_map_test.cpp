// The per-function value map: numbers below the bound live in a vector,
// numbers beyond it in a hash map, and both behave as one map.
#include <gtest/gtest.h>

#include "ir/value_map.h"

using ir::value_map::ValueMap;

TEST(ValueMap, DenseAndSparseNumbers) {
  ValueMap<int> m;
  m.reset(8);
  EXPECT_EQ(m.find(0), nullptr);
  m.insert_or_assign(3, 30);
  m.insert_or_assign(1000000000000, 7);  // far beyond the bound
  ASSERT_NE(m.find(3), nullptr);
  EXPECT_EQ(*m.find(3), 30);
  EXPECT_EQ(m.find(2), nullptr);  // inside the vector, never set
  EXPECT_EQ(m.find(7), nullptr);
  EXPECT_EQ(m.find(9), nullptr);
  ASSERT_NE(m.find(1000000000000), nullptr);
  EXPECT_EQ(*m.find(1000000000000), 7);
  m.insert_or_assign(3, 31);
  m.insert_or_assign(7, 70);
  EXPECT_EQ(*m.find(3), 31);
  EXPECT_EQ(*m.find(7), 70);
  EXPECT_TRUE(m.contains(7));
  // A reset empties both parts.
  m.reset(8);
  EXPECT_FALSE(m.contains(3));
  EXPECT_FALSE(m.contains(1000000000000));
  // With no room in the vector every number goes to the hash map.
  m.reset(0);
  m.insert_or_assign(0, 5);
  EXPECT_EQ(*m.find(0), 5);
}

TEST(ValueMap, EmptiesPerFunctionKeepingItsStorage) {
  ValueMap<int64_t> m;
  m.reset(4);
  m.insert_or_assign(1, 10);
  m.insert_or_assign(3, 30);
  m.insert_or_assign(1000, 7);  // beyond the dense bound
  m.insert_or_assign(1, 11);    // replaced
  EXPECT_EQ(*m.find(1), 11);
  EXPECT_EQ(*m.find(3), 30);
  EXPECT_EQ(*m.find(1000), 7);
  EXPECT_EQ(m.find(0), nullptr);
  EXPECT_EQ(m.find(2), nullptr);
  // The next function sees none of it, with a smaller bound too: a number
  // still inside the kept vector but beyond the new bound is not found.
  m.reset(2);
  for (uint64_t id : {0, 1, 3, 1000}) EXPECT_EQ(m.find(id), nullptr) << id;
  m.insert_or_assign(3, 33);
  EXPECT_EQ(*m.find(3), 33);
  m.reset(8);
  EXPECT_EQ(m.find(3), nullptr);
}

// A function's expected count of numbers is room taken at once: filling
// it in any order never moves an entry (a large function's map is never
// held twice while it grows), and numbers past it still grow the map.
TEST(ValueMap, ExpectedNumbersNeverMoveTheEntries) {
  ValueMap<int64_t> m;
  m.reset(1 << 20, 5000);
  m.insert_or_assign(0, -1);
  const int64_t* first = m.find(0);
  for (uint64_t id : {4999u, 17u, 2500u}) m.insert_or_assign(id, static_cast<int64_t>(id));
  for (uint64_t id = 1; id < 5000; ++id) m.insert_or_assign(id, static_cast<int64_t>(id));
  EXPECT_EQ(m.find(0), first);
  EXPECT_EQ(*m.find(0), -1);
  EXPECT_EQ(*m.find(4999), 4999);
  m.insert_or_assign(9000, 9);
  EXPECT_EQ(*m.find(9000), 9);
  EXPECT_EQ(*m.find(2500), 2500);
  EXPECT_EQ(m.find(8999), nullptr);
  // The bound still wins over the expected count.
  m.reset(10, 5000);
  m.insert_or_assign(20, 2);
  EXPECT_EQ(*m.find(20), 2);
  EXPECT_EQ(m.find(5), nullptr);
}

TEST(ValueFlags, DenseAndSparseNumbers) {
  ir::value_map::ValueFlags f(8);
  f.set(3);
  f.set(1000000000000);  // far beyond the bound
  EXPECT_TRUE(f.test(3));
  EXPECT_FALSE(f.test(2));
  EXPECT_FALSE(f.test(9));
  EXPECT_TRUE(f.test(1000000000000));
  ir::value_map::ValueFlags none(0);  // every number in the hash set
  none.set(0);
  EXPECT_TRUE(none.test(0));
  EXPECT_FALSE(none.test(1));
}
