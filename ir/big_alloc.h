// BigAlloc: the allocator of the lists a big function makes long (its
// blocks, a long block's instructions).
//
// The heap keeps what is freed for later use, and a vector that grows frees
// the arrays it outgrows: a function of a million instructions would leave
// behind as much again in arrays nothing of that size asks for after. So an
// array from `Large` bytes up is mapped from the system on its own and
// given back whole when freed; only the pages written are ever resident.
// Smaller arrays, nearly all, come from the heap as before.
#pragma once

#include <cstddef>
#include <new>

namespace ir::ir {

namespace big_alloc {
inline constexpr std::size_t kLarge = std::size_t{1} << 20;
// A function's block list is mapped from a smaller size. It grows once per
// function and its array then serves the next ones, so a function of a few
// hundred blocks would otherwise leave its outgrown lists resident beside
// the one it keeps. Instruction lists are made again by the optimizer's
// passes: mapping each of those would have the system page in fresh
// memory every time.
inline constexpr std::size_t kLargeBlockList = std::size_t{32} << 10;
void* map(std::size_t bytes);
void unmap(void* p, std::size_t bytes);

// The room a list of `have` elements of `elem` bytes each grows to, where
// `usual` is the growth that suits a short list and `large` the size from
// which the list is mapped. A list that would be mapped takes sixteen times
// what it has instead: it is moved a few times while it is still small and
// then hardly ever, and the room not yet written takes no memory.
inline std::size_t grown_room(std::size_t have, std::size_t usual, std::size_t elem, std::size_t large = kLarge) {
  return usual * elem >= large && 16 * have > usual ? 16 * have : usual;
}
}  // namespace big_alloc

template <typename T, std::size_t Large = big_alloc::kLarge>
struct BigAlloc {
  using value_type = T;
  // The size from which an array is mapped, for the growth rule above.
  static constexpr std::size_t kMapsFrom = Large;
  template <typename U>
  struct rebind {
    using other = BigAlloc<U, Large>;
  };

  BigAlloc() = default;
  template <typename U>
  BigAlloc(const BigAlloc<U, Large>&) {}

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= Large) [[unlikely]]
      return static_cast<T*>(big_alloc::map(bytes));
    return static_cast<T*>(::operator new(bytes));
  }
  void deallocate(T* p, std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= Large) [[unlikely]]
      big_alloc::unmap(p, bytes);
    else
      ::operator delete(p);
  }
  template <typename U>
  bool operator==(const BigAlloc<U, Large>&) const {
    return true;
  }
};

}  // namespace ir::ir
