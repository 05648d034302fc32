// The vorn executable's global operator new and delete, served by
// driver::allocator. Sanitizer builds keep the runtime's own, which checks
// every allocation. The aligned forms are left to the standard library, which
// pairs them with the C heap on its own.
#include <cstddef>
#include <new>

#include "driver/allocator.h"

#if !defined(__SANITIZE_ADDRESS__)

void* operator new(std::size_t size) {
  if (void* block = driver::allocator::allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* block = driver::allocator::allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return driver::allocator::allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return driver::allocator::allocate(size); }
void operator delete(void* block) noexcept { driver::allocator::deallocate(block); }
void operator delete[](void* block) noexcept { driver::allocator::deallocate(block); }
void operator delete(void* block, std::size_t) noexcept { driver::allocator::deallocate(block); }
void operator delete[](void* block, std::size_t) noexcept { driver::allocator::deallocate(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { driver::allocator::deallocate(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { driver::allocator::deallocate(block); }

#endif
