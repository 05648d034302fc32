// Names are numbered once, densely, in the order first met, and found again
// through any number of growths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "as/name_index.h"

namespace {

using as::name_index::NameIndex;

TEST(AsNameIndex, NumbersInFirstMetOrder) {
  // Lengths around the hash's eight-byte steps, and names that are
  // prefixes of one another or differ only in their last byte; lengths
  // that take one, two and three bytes to tell, and a name longer than a
  // block of names.
  const std::vector<std::string> names = {"",         "a",         "ab",        "abcdefg",    "abcdefgh",
                                          "abcdefghi", ".Lf_1",    ".Lf_2",     ".Lwork2_end17", ".Lwork2_end18",
                                          ".Lwork20_then337", ".Lwork20_then338", "x234567812345678",
                                          "x2345678123456789", std::string(127, 'l'), std::string(128, 'l'),
                                          std::string(16383, 'm'), std::string(16384, 'm'),
                                          std::string(200000, 'n')};
  NameIndex index;
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(index.find(names[i]), NameIndex::kNone) << names[i];
    EXPECT_EQ(index.intern(names[i]), i) << names[i];
  }
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(index.intern(names[i]), i) << names[i];
    EXPECT_EQ(index.find(names[i]), i) << names[i];
    EXPECT_EQ(index.name(static_cast<uint32_t>(i)), names[i]);
  }
  EXPECT_EQ(index.size(), names.size());
  EXPECT_EQ(index.find("abc"), NameIndex::kNone);
}

TEST(AsNameIndex, KeepsEveryNameThroughGrowth) {
  std::vector<std::string> names;
  for (int i = 0; i < 20000; ++i) names.push_back(".Lwork" + std::to_string(i / 7) + "_end" + std::to_string(i));
  NameIndex index(16);  // sized far too small: grows many times
  for (size_t i = 0; i < names.size(); ++i) ASSERT_EQ(index.intern(names[i]), i);
  for (size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(index.find(names[i]), i);
    ASSERT_EQ(index.name(static_cast<uint32_t>(i)), names[i]);
  }
  EXPECT_EQ(index.size(), names.size());
}

TEST(AsNameIndex, AgeForgetsWhatItIsToldAndKeepsTheRest) {
  // Rounds of names in crowded slots, a name longer than a block, and a
  // few kept from each round: the kept are found under their numbers, the
  // rest are gone, and their numbers serve the next names.
  NameIndex index(16);
  std::vector<std::pair<std::string, uint32_t>> live;
  for (int round = 0; round < 6; ++round) {
    std::vector<std::pair<std::string, uint32_t>> added;
    for (int i = 0; i < 3000; ++i) {
      std::string n = ".Lr" + std::to_string(round) + "." + std::to_string(i);
      added.emplace_back(n, index.intern(n));
    }
    if (round == 2) added.emplace_back(std::string(70000, 'z'), index.intern(std::string(70000, 'z')));
    std::vector<uint32_t> asked;
    index.age([&](uint32_t id) {
      asked.push_back(id);
      return id % 997 != 0;
    });
    ASSERT_EQ(asked.size(), added.size());
    for (size_t i = 0; i < added.size(); ++i) {
      ASSERT_EQ(asked[i], added[i].second);
      if (added[i].second % 997 == 0) live.push_back(added[i]);
      else ASSERT_EQ(index.find(added[i].first), NameIndex::kNone) << added[i].first;
    }
    for (const auto& [name, id] : live) {
      ASSERT_EQ(index.find(name), id) << name;
      ASSERT_EQ(index.name(id), name);
    }
    // Numbers are reused: they stay below the most names known at once.
    EXPECT_LE(index.size(), live.size() + 3001);
  }
  const uint32_t after = index.intern("after");
  for (const auto& [name, id] : live) EXPECT_NE(id, after);
  EXPECT_EQ(index.find("after"), after);
}

}  // namespace
