// The vorn executable's heap: mimalloc serves malloc (the library overrides
// it) and the global operator new and delete (below, straight to mi_new and
// mi_free). Sanitizer builds keep the runtime's own heap, which checks every
// allocation.
#include <mimalloc-new-delete.h>
#include <mimalloc.h>

#include <cerrno>
#include <cstddef>
#include <new>

#include "common/heap.h"

namespace {

// A compile allocates millions of small tree and IR nodes, frees them after
// each file-scope declaration and ends soon after. So the heap commits its
// memory whole and keeps freed memory for the next declaration instead of
// handing it back: a page freed is decommitted only after a delay no
// compile of usual size reaches. It takes small pages: a huge page is
// cleared whole when first touched, which costs more time than the faults
// it saves, and holds 2 MiB of which a small compile writes little.
constexpr long kKeptMs = 10000;

void configure_heap() {
  // The library reports memory it cannot get here, before operator new
  // would abort the run without a word: the new handler (see
  // driver/output.h) ends it instead.
  mi_register_error(
      [](int err, void*) {
        if (err != ENOMEM) return;
        if (const std::new_handler handler = std::get_new_handler()) handler();
      },
      nullptr);
  mi_option_disable(mi_option_large_os_pages);
  mi_option_set(mi_option_eager_commit_delay, 0);
  // Decommitting must be allowed from the start: an area of the heap made
  // while it was not never decommits, and a long function's tree lies in
  // areas made before the function is known to be long.
  mi_option_enable(mi_option_allow_decommit);
  mi_option_set(mi_option_decommit_delay, kKeptMs);
  // A collection frees the pages nothing lives in any more, and an area of
  // the heap whose pages are all free goes back to the system whole. Only
  // a very long function asks for it (see common/heap.h).
  common::heap::set_give_back([] { mi_collect(true); });
  // While large work is made (see common/heap.h), freed pages are
  // decommitted at once (a short delay would wait for the heap's next
  // visit to their area, which may never come): a long function's tree
  // then goes back to the system as its statements are lowered. What the
  // heap kept free before goes back when such work starts, as it would
  // stay beside work it may not fit. Work to be returned whole comes from a
  // heap of its own besides, in an area reserved for it, and goes back as
  // soon as it is freed: the usual heap's free room would take the work
  // first. Without the area such work takes new areas of the usual heap, as
  // a long function's does.
  using common::heap::Large;
  common::heap::set_large_ahead([](Large what) {
    static mi_heap_t* returned = nullptr;
    static mi_heap_t* usual = nullptr;
    static bool reserved = false;
    mi_option_set(mi_option_decommit_delay, what == Large::None ? kKeptMs : 0);
    if (what != Large::None) mi_collect(true);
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
