// The executable's heap, called directly: sizes and alignment, reuse, pages
// going back to the pool, large blocks, and blocks from the C heap.
#include "driver/allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

namespace heap = driver::allocator;

std::uintptr_t page_of(const void* p) { return reinterpret_cast<std::uintptr_t>(p) >> 16; }

TEST(AllocatorTest, EverySizeGetsAnAlignedDisjointBlock) {
  std::vector<std::size_t> sizes;
  for (std::size_t n = 0; n <= 600; ++n) sizes.push_back(n);
  for (std::size_t n = 601; n <= 33000; n += 97) sizes.push_back(n);
  for (std::size_t n : {32767, 32768, 32769, 65536, 65537, 200000, 1 << 20, 67043328, 67043329})
    sizes.push_back(n);
  std::vector<void*> blocks;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    void* p = heap::allocate(sizes[i]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u) << sizes[i];
    EXPECT_TRUE(heap::owns(p));
    EXPECT_GE(heap::usable_size(p), sizes[i]);
    std::memset(p, static_cast<int>(i & 0xFF), sizes[i]);
    blocks.push_back(p);
  }
  // A block overlapping another would have had its bytes overwritten.
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    auto* bytes = static_cast<unsigned char*>(blocks[i]);
    for (std::size_t k = 0; k < sizes[i]; k += 61) ASSERT_EQ(bytes[k], i & 0xFF) << sizes[i];
    heap::deallocate(blocks[i]);
  }
}

TEST(AllocatorTest, FreedBlocksAreReused) {
  for (std::size_t n : {24, 1000, 30000, 100000, 3000000}) {
    void* a = heap::allocate(n);
    heap::deallocate(a);
    void* b = heap::allocate(n);
    EXPECT_EQ(a, b) << n;
    heap::deallocate(b);
  }
}

TEST(AllocatorTest, FreedRunsMergeWithTheirNeighbours) {
  void* a = heap::allocate(300000);
  void* b = heap::allocate(300000);
  void* c = heap::allocate(300000);
  // Earlier tests in the same process can leave holes that split a and b.
  if (b != static_cast<char*>(a) + heap::usable_size(a)) {
    for (void* p : {a, b, c}) heap::deallocate(p);
    GTEST_SKIP() << "a and b are not neighbours";
  }
  heap::deallocate(a);
  heap::deallocate(b);
  void* both = heap::allocate(600000);
  EXPECT_EQ(both, a);
  heap::deallocate(both);
  heap::deallocate(c);
}

TEST(AllocatorTest, EmptiedPagesServeOtherSizes) {
  std::vector<void*> small;
  std::set<std::uintptr_t> pages;
  for (int i = 0; i < 5000; ++i) {
    small.push_back(heap::allocate(48));
    pages.insert(page_of(small.back()));
  }
  for (void* p : small) heap::deallocate(p);
  std::vector<void*> other;
  bool reused = false;
  for (int i = 0; i < 1000; ++i) {
    other.push_back(heap::allocate(1000));
    reused = reused || pages.count(page_of(other.back())) != 0;
  }
  EXPECT_TRUE(reused);
  for (void* p : other) heap::deallocate(p);
}

TEST(AllocatorTest, BlocksFromTheCHeapGoBackToIt) {
  void* p = std::malloc(100);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(heap::owns(p));
  heap::deallocate(p);
  heap::deallocate(nullptr);
}

// Each thread has a heap of its own and takes no lock. Threads that
// allocate, fill, check and free blocks of shared size classes would see
// each other's bytes if two of them ever handed out the same memory.
TEST(AllocatorTest, ThreadsDoNotShareBlocks) {
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  std::vector<int> bad(kThreads, 0);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &bad] {
      std::vector<unsigned char*> blocks;
      for (int round = 0; round < 200; ++round) {
        for (int i = 0; i < 200; ++i) {
          std::size_t n = 16 + static_cast<std::size_t>(i % 5) * 40;
          auto* p = static_cast<unsigned char*>(heap::allocate(n));
          std::memset(p, t + 1, n);
          blocks.push_back(p);
        }
        for (unsigned char* p : blocks) {
          for (std::size_t k = 0; k < 16; ++k) bad[t] += p[k] != t + 1;
          heap::deallocate(p);
        }
        blocks.clear();
      }
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(bad[t], 0) << t;
}

// Blocks freed by a thread other than the one that allocated them go back
// to their own heap: the allocating thread gets them again, and nothing is
// handed out twice meanwhile.
TEST(AllocatorTest, BlocksFreedByAnotherThreadAreTakenBack) {
  constexpr int kRounds = 50;
  constexpr int kBlocks = 2000;
  std::vector<unsigned char*> handed(kBlocks);
  std::set<void*> seen;
  std::size_t reused = 0;
  int bad = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kBlocks; ++i) {
      std::size_t n = i % 10 == 0 ? 40000 : 32 + static_cast<std::size_t>(i % 7) * 24;
      handed[i] = static_cast<unsigned char*>(heap::allocate(n));
      std::memset(handed[i], round & 0xFF, 16);
      reused += !seen.insert(handed[i]).second;
    }
    std::thread other([&] {
      for (unsigned char* p : handed) {
        for (std::size_t k = 0; k < 16; ++k) bad += p[k] != (round & 0xFF);
        heap::deallocate(p);
      }
    });
    other.join();
  }
  EXPECT_EQ(bad, 0);
  // Without taking them back, every round would need fresh blocks.
  EXPECT_GT(reused, static_cast<std::size_t>(kBlocks) * (kRounds - 2));
}

}  // namespace
