// The vorn executable's heap. A compile allocates millions of small tree and
// IR nodes and a few large texts, and on the machines we measure a fresh 4 KiB
// page costs more to fault in than the work done in it. This heap hands out
// memory from 64 MiB chunks marked for transparent huge pages, keeps small
// blocks in per-size free lists, and keeps large blocks for reuse, so the
// process touches less fresh memory and faults it in 2 MiB at a time.
// Each thread allocates from a heap of its own without a lock; a block
// freed by another thread goes back to its heap when that heap next needs
// a page.
//
// driver/new.cpp routes the global operator new/delete here for the vorn
// executable only. Pointers this heap did not hand out (from malloc, or from
// a failed chunk mapping) are passed to std::free, so the two can mix.
#pragma once

#include <cstddef>

namespace driver::allocator {

// Returns memory for `size` bytes aligned to 16, or nullptr when no memory
// can be had.
void* allocate(std::size_t size);

// Frees a block from `allocate`; a block it did not hand out goes to
// std::free. nullptr is ignored.
void deallocate(void* block);

// True when `block` lies in memory this heap mapped.
bool owns(const void* block);

// The usable size of a block from `allocate` (at least what was asked).
std::size_t usable_size(const void* block);

}  // namespace driver::allocator
