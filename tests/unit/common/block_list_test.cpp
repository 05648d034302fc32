// A block list must hold what a vector would through growth, truncation at
// and between block boundaries, and growth again into kept blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/block_list.h"

namespace {

using common::block_list::BlockList;

TEST(BlockList, MatchesAVectorThroughTruncation) {
  BlockList<uint32_t, 2> list;  // blocks of four
  std::vector<uint32_t> model;
  uint32_t next = 1;
  const auto grow = [&](size_t n) {
    for (size_t i = 0; i < n; ++i, ++next) {
      list.push_back(next);
      model.push_back(next);
    }
  };
  const auto check = [&](const char* when) {
    ASSERT_EQ(list.size(), model.size()) << when;
    for (size_t i = 0; i < model.size(); ++i) EXPECT_EQ(list[i], model[i]) << when << ", element " << i;
  };
  // (grow by, then truncate to): a boundary, mid-block, empty, no-op, one past a boundary.
  const struct {
    size_t grow, keep;
  } kSteps[] = {{9, 8}, {3, 6}, {5, 0}, {4, 7}, {6, 5}, {2, 4}, {11, 1}};
  for (const auto& step : kSteps) {
    grow(step.grow);
    check("grown");
    list.truncate(step.keep);
    if (step.keep < model.size()) model.resize(step.keep);
    check("truncated");
  }
  grow(10);
  check("grown at the end");
  list.clear_keep_first();
  model.clear();
  grow(6);
  check("after clear_keep_first");
  list.resize(9);
  model.resize(9);
  check("resized");
  list.clear();
  model.clear();
  grow(5);
  check("after clear");
}

}  // namespace
