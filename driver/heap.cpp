// The vorn executable's heap: mimalloc serves malloc (the library overrides
// it) and the global operator new and delete (below, straight to mi_new and
// mi_free). Sanitizer builds keep the runtime's own heap, which checks every
// allocation.
#include <mimalloc-new-delete.h>
#include <mimalloc.h>

#include <cstddef>

#include "common/heap.h"

namespace {

// A compile allocates millions of small tree and IR nodes, frees them after
// each file-scope declaration and ends soon after: fresh pages cost more to
// fault in than the work done in them. So the heap commits its memory
// whole, asks for transparent huge pages (2 MiB a fault), and keeps freed
// memory for the next declaration instead of handing it back.
void configure_heap() {
  mi_option_enable(mi_option_large_os_pages);
  mi_option_set(mi_option_eager_commit_delay, 0);
  mi_option_disable(mi_option_allow_decommit);
  // Kept memory is never decommitted piecemeal, but a collection frees the
  // pages nothing lives in any more, and an area of the heap whose pages
  // are all free goes back to the system whole. Only a very long function
  // asks for it (see common/heap.h).
  common::heap::set_give_back([] { mi_collect(true); });
  // While large work is made (see common/heap.h), new areas of the heap are
  // made of small pages, which can be decommitted one by one, and freed
  // pages are decommitted a millisecond later: a long function's tree then
  // goes back to the system as its statements are lowered, not only when a
  // whole area is empty. Work to be returned whole comes from a heap of its
  // own besides, in an area reserved for it, and goes back as soon as it is
  // freed: the usual heap's large pages cannot be given back, and its free
  // room would take the work first. Without the area such work takes new
  // areas of the usual heap, as a long function's does.
  using common::heap::Large;
  common::heap::set_large_ahead([](Large what) {
    static mi_heap_t* returned = nullptr;
    static mi_heap_t* usual = nullptr;
    static bool reserved = false;
    mi_option_set_enabled(mi_option_large_os_pages, what == Large::None);
    mi_option_set_enabled(mi_option_allow_decommit, what != Large::None);
    if (what != Large::None) mi_option_set(mi_option_decommit_delay, what == Large::Returned ? 0 : 1);
    if (what != Large::Returned) {
      if (usual) mi_heap_set_default(usual);
      usual = nullptr;
      return;
    }
    if (!reserved) {
      reserved = true;
      // Address space only, far more than a compile uses: it holds pages
      // only where they are written.
      mi_arena_id_t arena;
      if (mi_reserve_os_memory_ex(std::size_t{64} << 30, false, false, true, &arena) == 0)
        returned = mi_heap_new_in_arena(arena);
    }
    if (returned) usual = mi_heap_set_default(returned);
  });
}

// The library reads its options once, when it starts, which is before any
// constructor of the executable runs; .preinit_array runs before both.
// Setting an option allocates nothing.
[[gnu::used, gnu::section(".preinit_array")]] void (*const configure_heap_first)() = configure_heap;

}  // namespace
