// The vorn executable's heap: mimalloc serves malloc (the library overrides
// it) and the global operator new and delete (below, straight to mi_new and
// mi_free). Sanitizer builds keep the runtime's own heap, which checks every
// allocation.
#include <mimalloc-new-delete.h>
#include <mimalloc.h>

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
  // While a long function is read and compiled, new areas of the heap are
  // made of small pages, which can be decommitted one by one, and freed
  // pages are decommitted a millisecond later: its tree then goes back to
  // the system as its statements are lowered, not only when a whole area
  // is empty.
  common::heap::set_long_function([](bool long_ahead) {
    mi_option_set_enabled(mi_option_large_os_pages, !long_ahead);
    mi_option_set_enabled(mi_option_allow_decommit, long_ahead);
    if (long_ahead) mi_option_set(mi_option_decommit_delay, 1);
  });
}

// The library reads its options once, when it starts, which is before any
// constructor of the executable runs; .preinit_array runs before both.
// Setting an option allocates nothing.
[[gnu::used, gnu::section(".preinit_array")]] void (*const configure_heap_first)() = configure_heap;

}  // namespace
