#include "driver/allocator.h"

#include <sys/mman.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace driver::allocator {
namespace {

// Memory comes in 64 MiB chunks aligned to their size, so a block's chunk is
// its address with the low bits cleared. A chunk is cut into 64 KiB pages;
// page 0 holds the chunk's header. A page serves one size class of small
// blocks, or begins a run of pages for one large block. Free pages are
// found first-fit from the lowest address, so memory already faulted in is
// reused before fresh memory, and freed runs merge with their neighbours.
constexpr unsigned kChunkBits = 26;
constexpr std::size_t kChunk = std::size_t{1} << kChunkBits;
constexpr unsigned kPageBits = 16;
constexpr std::size_t kPage = std::size_t{1} << kPageBits;
constexpr std::size_t kPagesPerChunk = kChunk / kPage;
// A block too big for one chunk gets a mapping of its own.
constexpr std::size_t kMaxRun = (kPagesPerChunk - 1) * kPage;
constexpr std::size_t kMaxChunks = 1024;
// User addresses fit in 47 bits, so one bit per chunk slot is 256 KiB.
constexpr unsigned kAddressBits = 47;
constexpr std::size_t kChunkSlots = std::size_t{1} << (kAddressBits - kChunkBits);

// Small classes: 16-byte steps up to 256, then four steps per doubling up to
// 32 KiB, so no block wastes more than a fifth of itself.
constexpr std::size_t kMaxSmall = 32768;
constexpr unsigned kClasses = 45;  // 1..44 are used
constexpr std::uint8_t kUnused = 0;
constexpr std::uint8_t kRun = 0xFE;
constexpr std::uint8_t kSingle = 0xFF;

unsigned class_of(std::size_t size) {
  if (size <= 256) return size == 0 ? 1 : static_cast<unsigned>((size + 15) >> 4);
  std::size_t s = size - 1;
  unsigned b = static_cast<unsigned>(std::bit_width(s)) - 1;
  unsigned sub = static_cast<unsigned>((s >> (b - 2)) & 3);
  return 16 + (b - 8) * 4 + sub + 1;
}

std::size_t class_size(unsigned c) {
  if (c <= 16) return std::size_t{c} * 16;
  unsigned k = c - 17;
  return std::size_t{5 + k % 4} << (8 + k / 4 - 2);
}

// What the heap knows of one page. Every page of a size class carries its
// own free list and live count, so a page whose blocks are all freed becomes
// free for any class or run: a compile frees its syntax trees while it
// builds IR of other sizes, and without this the trees' pages would stay
// reserved for tree-sized blocks.
struct PageInfo {
  void* free;      // freed blocks of this page
  char* bump;      // the first block never handed out
  char* end;       // the end of the page's last whole block
  PageInfo* next;  // in its class's list of pages with room
  PageInfo* prev;
  std::uint32_t live;       // for a kRun page: the run's length in pages
  std::uint8_t kind;        // a class, kRun, kSingle or kUnused
  bool listed;              // in its class's list
};

struct Heap;

struct ChunkHeader {
  PageInfo pages[kPagesPerChunk];
  Heap* owner;  // the heap whose thread hands out and takes back its blocks
  std::uint64_t free_bits[kPagesPerChunk / 64];  // a set bit is a free page
  std::size_t free_count;
  std::size_t single_size;  // for a kSingle chunk: the mapping's size
};
static_assert(sizeof(ChunkHeader) <= kPage);

// Each thread that allocates gets a heap of its own, so the common path
// takes no lock. A block freed by another thread goes on its heap's remote
// list, which the owner takes back when it next needs a page.
struct Heap {
  std::atomic<void*> remote;  // blocks freed by other threads
  ChunkHeader* chunks[kMaxChunks];  // in mapping order
  std::size_t chunk_count;
  PageInfo* current[kClasses];  // the page each class allocates from
  PageInfo* partial[kClasses];  // other pages of the class with free blocks
};

// A handful of heaps is plenty: the compiler runs at most a couple of
// threads. A thread that finds none left uses the C heap.
constexpr std::size_t kHeaps = 8;
constinit Heap heaps[kHeaps]{};
constinit std::atomic<std::size_t> heaps_claimed{0};
// Which chunk slots hold this allocator's mappings; shared by every heap.
constinit std::atomic<std::uint64_t> chunk_bits[kChunkSlots / 64]{};

// This thread's heap; nullptr before its first allocation, and `kNoHeap`
// when every heap was taken.
Heap* const kNoHeap = &heaps[0] + kHeaps;
constinit thread_local Heap* my_heap = nullptr;

Heap* claim_heap() {
  std::size_t i = heaps_claimed.fetch_add(1, std::memory_order_relaxed);
  my_heap = i < kHeaps ? &heaps[i] : kNoHeap;
  return my_heap;
}

std::size_t slot_of(const void* p) { return reinterpret_cast<std::uintptr_t>(p) >> kChunkBits; }

// A block reaches another thread only through something that orders the
// two (a lock, a join), so relaxed loads see its chunk's bit.
bool registered(const void* p) {
  std::size_t slot = slot_of(p);
  return slot < kChunkSlots && (chunk_bits[slot / 64].load(std::memory_order_relaxed) >> (slot % 64) & 1) != 0;
}

void set_registered(const void* base, bool on) {
  std::size_t slot = slot_of(base);
  std::uint64_t bit = std::uint64_t{1} << (slot % 64);
  if (on) chunk_bits[slot / 64].fetch_or(bit, std::memory_order_relaxed);
  else chunk_bits[slot / 64].fetch_and(~bit, std::memory_order_relaxed);
}

ChunkHeader* header_of(const void* p) {
  return reinterpret_cast<ChunkHeader*>(reinterpret_cast<std::uintptr_t>(p) & ~(kChunk - 1));
}

PageInfo* page_of(const void* p) {
  ChunkHeader* header = header_of(p);
  return &header->pages[(static_cast<const char*>(p) - reinterpret_cast<char*>(header)) >> kPageBits];
}

char* address_of(PageInfo* page) {
  ChunkHeader* header = header_of(page);
  return reinterpret_cast<char*>(header) + static_cast<std::size_t>(page - header->pages) * kPage;
}

// Maps `size` bytes (a multiple of kPage) at a chunk-aligned address and
// registers it; nullptr when the system refuses or the address is out of range.
char* map_aligned(std::size_t size) {
  std::size_t span = size + kChunk;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<std::uintptr_t>(raw);
  std::uintptr_t base = (start + kChunk - 1) & ~(kChunk - 1);
  if (base > start) munmap(raw, base - start);
  std::uintptr_t end = start + span;
  if (end > base + size) munmap(reinterpret_cast<void*>(base + size), end - (base + size));
  char* p = reinterpret_cast<char*>(base);
  if (slot_of(p) >= kChunkSlots) {
    munmap(p, size);
    return nullptr;
  }
  // Faulting memory in 2 MiB at a time is far cheaper than 4 KiB at a time;
  // if the kernel declines, the memory still works.
  madvise(p, size, MADV_HUGEPAGE);
  set_registered(p, true);
  return p;
}

// The first page of `count` free pages in a row in `chunk`, or 0.
std::size_t find_free_run(const ChunkHeader& chunk, std::size_t count) {
  if (chunk.free_count < count) return 0;
  std::size_t i = 0;
  while (i < kPagesPerChunk) {
    std::uint64_t word = chunk.free_bits[i / 64] >> (i % 64);
    if (word == 0) {
      i = (i / 64 + 1) * 64;
      continue;
    }
    i += static_cast<std::size_t>(std::countr_zero(word));
    std::size_t start = i;
    while (i < kPagesPerChunk && i - start < count) {
      std::size_t left = 64 - i % 64;
      std::size_t ones = static_cast<std::size_t>(std::countr_one(chunk.free_bits[i / 64] >> (i % 64)));
      if (ones > left) ones = left;
      i += ones;
      if (ones < left) break;
    }
    if (i - start >= count) return start;
  }
  return 0;
}

void mark_pages(ChunkHeader& chunk, std::size_t first, std::size_t count, bool free) {
  for (std::size_t i = first; i < first + count; ++i) {
    std::uint64_t bit = std::uint64_t{1} << (i % 64);
    if (free) chunk.free_bits[i / 64] |= bit;
    else chunk.free_bits[i / 64] &= ~bit;
  }
  if (free) chunk.free_count += count;
  else chunk.free_count -= count;
}

// `count` free pages in a row, the first marked `kind`; nullptr when no chunk
// can be mapped.
PageInfo* take_pages(Heap& heap, std::size_t count, std::uint8_t kind) {
  ChunkHeader* chunk = nullptr;
  std::size_t first = 0;
  for (std::size_t c = 0; c < heap.chunk_count && first == 0; ++c) {
    first = find_free_run(*heap.chunks[c], count);
    chunk = heap.chunks[c];
  }
  if (first == 0) {
    if (heap.chunk_count == kMaxChunks) return nullptr;
    char* base = map_aligned(kChunk);
    if (base == nullptr) return nullptr;
    chunk = reinterpret_cast<ChunkHeader*>(base);  // mapped memory starts zeroed
    chunk->owner = &heap;
    mark_pages(*chunk, 1, kPagesPerChunk - 1, true);  // page 0 is the header
    heap.chunks[heap.chunk_count++] = chunk;
    first = 1;
  }
  mark_pages(*chunk, first, count, false);
  PageInfo* page = &chunk->pages[first];
  page->kind = kind;
  return page;
}

void release_pages(PageInfo* page, std::size_t count) {
  ChunkHeader* chunk = header_of(page);
  page->kind = kUnused;
  mark_pages(*chunk, static_cast<std::size_t>(page - chunk->pages), count, true);
}

void* pop(void*& list) {
  void* block = list;
  if (block != nullptr) std::memcpy(&list, block, sizeof list);
  return block;
}

void push(void*& list, void* block) {
  std::memcpy(block, &list, sizeof list);
  list = block;
}

void link(PageInfo*& list, PageInfo* page) {
  page->prev = nullptr;
  page->next = list;
  if (list != nullptr) list->prev = page;
  list = page;
  page->listed = true;
}

void unlink(PageInfo*& list, PageInfo* page) {
  if (page->prev != nullptr) page->prev->next = page->next;
  else list = page->next;
  if (page->next != nullptr) page->next->prev = page->prev;
  page->listed = false;
}

void take_back_remote(Heap& heap);

// A page for class `c` with room: one with freed blocks, else a free one.
// Blocks other threads freed are taken back first; the current page may
// have some again then.
PageInfo* page_with_room(Heap& heap, unsigned c) {
  take_back_remote(heap);
  if (PageInfo* page = heap.current[c]; page != nullptr && page->free != nullptr) return page;
  if (PageInfo* page = heap.partial[c]) {
    unlink(heap.partial[c], page);
    return page;
  }
  PageInfo* page = take_pages(heap, 1, 0);
  if (page == nullptr) return nullptr;
  std::size_t step = class_size(c);
  char* start = address_of(page);
  *page = PageInfo{nullptr, start, start + kPage / step * step, nullptr, nullptr, 0, static_cast<std::uint8_t>(c), false};
  return page;
}

void* allocate_small(Heap& heap, std::size_t size) {
  unsigned c = class_of(size);
  PageInfo* page = heap.current[c];
  for (int tries = 0; tries < 2; ++tries) {
    if (page != nullptr) {
      if (void* block = pop(page->free)) {
        ++page->live;
        return block;
      }
      if (page->bump != page->end) {
        void* block = page->bump;
        page->bump += class_size(c);
        ++page->live;
        return block;
      }
    }
    // The current page is full; it joins a list again once a block of it is
    // freed.
    page = page_with_room(heap, c);
    if (page == nullptr) return nullptr;
    heap.current[c] = page;
  }
  return nullptr;
}

void free_small(Heap& heap, PageInfo* page, void* block) {
  push(page->free, block);
  --page->live;
  unsigned c = page->kind;
  if (page == heap.current[c]) return;
  if (page->live == 0) {
    if (page->listed) unlink(heap.partial[c], page);
    release_pages(page, 1);
  } else if (!page->listed) {
    link(heap.partial[c], page);
  }
}

void* allocate_run(Heap& heap, std::size_t size) {
  std::size_t pages = (size + kPage - 1) >> kPageBits;
  PageInfo* run = take_pages(heap, pages, kRun);
  if (run == nullptr) return nullptr;
  run->live = static_cast<std::uint32_t>(pages);
  return address_of(run);
}

void* allocate_single(std::size_t size) {
  if (size > (std::size_t{1} << 46)) return nullptr;
  std::size_t mapped = (size + kPage + kPage - 1) & ~(kPage - 1);
  char* base = map_aligned(mapped);
  if (base == nullptr) return nullptr;
  auto* header = reinterpret_cast<ChunkHeader*>(base);
  header->pages[1].kind = kSingle;
  header->single_size = mapped;
  return base + kPage;
}

// Frees a block of `heap`, on the heap's own thread.
void free_local(Heap& heap, void* block) {
  PageInfo* page = page_of(block);
  if (page->kind == kRun) release_pages(page, page->live);
  else free_small(heap, page, block);
}

// Takes back the blocks other threads freed, once a page is needed.
void take_back_remote(Heap& heap) {
  if (heap.remote.load(std::memory_order_relaxed) == nullptr) return;
  void* list = heap.remote.exchange(nullptr, std::memory_order_acquire);
  while (void* block = pop(list)) free_local(heap, block);
}

[[gnu::noinline]] void* allocate_slow(std::size_t size) {
  Heap* heap = my_heap;
  if (heap == nullptr) heap = claim_heap();
  void* block = nullptr;
  if (heap != kNoHeap) {
    if (size <= kMaxSmall) {
      block = allocate_small(*heap, size);
    } else {
      take_back_remote(*heap);
      block = size <= kMaxRun ? allocate_run(*heap, size) : allocate_single(size);
    }
  }
  // No chunk could be mapped (a strict overcommit setting, say) or no heap
  // was left: the C heap may still have room, and deallocate hands such
  // blocks back to it.
  return block != nullptr ? block : std::malloc(size == 0 ? 1 : size);
}

[[gnu::noinline]] void deallocate_slow(void* block) {
  if (!registered(block)) {
    std::free(block);
    return;
  }
  ChunkHeader* header = header_of(block);
  PageInfo* page = page_of(block);
  if (page->kind == kSingle) {
    // A mapping of its own: no heap keeps track of it.
    set_registered(header, false);
    munmap(header, header->single_size);
    return;
  }
  Heap* owner = header->owner;
  if (owner == my_heap) {
    free_local(*owner, block);
    return;
  }
  void* head = owner->remote.load(std::memory_order_relaxed);
  do {
    std::memcpy(block, &head, sizeof head);
  } while (!owner->remote.compare_exchange_weak(head, block, std::memory_order_release, std::memory_order_relaxed));
}

}  // namespace

// The common cases first, without the slow paths' frame: a small block
// from the current page of its class, and back to it.
void* allocate(std::size_t size) {
  Heap* heap = my_heap;
  if (size <= 256 && heap != nullptr && heap != kNoHeap) {
    PageInfo* page = heap->current[size == 0 ? 1 : (size + 15) >> 4];
    if (page != nullptr) {
      if (void* block = pop(page->free)) {
        ++page->live;
        return block;
      }
    }
  }
  return allocate_slow(size);
}

void deallocate(void* block) {
  if (block == nullptr) return;
  if (registered(block)) {
    PageInfo* page = page_of(block);
    const unsigned c = page->kind;
    Heap* heap = my_heap;
    if (c != kUnused && c < kClasses && header_of(block)->owner == heap && page == heap->current[c]) {
      push(page->free, block);
      --page->live;
      return;
    }
  }
  deallocate_slow(block);
}

bool owns(const void* block) { return block != nullptr && registered(block); }

std::size_t usable_size(const void* block) {
  PageInfo* page = page_of(block);
  if (page->kind == kSingle) return header_of(block)->single_size - kPage;
  if (page->kind == kRun) return std::size_t{page->live} * kPage;
  return class_size(page->kind);
}

}  // namespace driver::allocator
