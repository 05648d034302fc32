// A tagged slot gives back the number it was made with, is never free, and
// turns away only tags that differ in the bits it keeps; numbers from 2^24
// up keep no tag and are never turned away.
#include <gtest/gtest.h>

#include <cstdint>

#include "common/hash.h"

namespace {

namespace slot = common::hash::slot;

TEST(HashSlot, NumbersComeBackAndTagsFilter) {
  const uint32_t numbers[] = {0, 1, 1000, (uint32_t{1} << 24) - 2, (uint32_t{1} << 24) - 1, uint32_t{1} << 24,
                              (uint32_t{1} << 31) - 2};
  const uint32_t tags[] = {0, 0x01FFFFFF, 0x02000000, 0x80000000, 0xFE000000, 0xFFFFFFFF};
  for (const uint32_t n : numbers) {
    for (const uint32_t t : tags) {
      const uint32_t s = slot::make(n, t);
      EXPECT_NE(s, 0u) << n;
      EXPECT_EQ(slot::number(s), n) << n << " " << t;
      EXPECT_TRUE(slot::may_hold(s, t)) << n << " " << t;
      const bool tagged = n + 1 < (uint32_t{1} << 24);
      for (const uint32_t other : tags)
        EXPECT_EQ(slot::may_hold(s, other), !tagged || (other >> 25) == (t >> 25)) << n << " " << t << " " << other;
    }
  }
}

}  // namespace
