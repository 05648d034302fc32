// Bytes put aside in an unlinked temporary file, so that a long output is
// not held in memory until it can be written. The file has no name: it goes
// away with the process, however the run ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace common::spool {

// The bytes of one write to the file. The file cache may keep each write's
// bytes as one block, and a read through the mapping then brings in a whole
// block at once: a reader that lets pages go does so a step at a time.
inline constexpr size_t kStep = size_t{64} << 10;

class Spool {
 public:
  Spool() = default;
  ~Spool();
  Spool(Spool&& other) noexcept;
  Spool& operator=(Spool&& other) noexcept;
  // Appends `data`, making the file at the first call; returns 0 or the
  // errno. The bytes of a failed call are not counted as held.
  int append(std::string_view data);
  uint64_t size() const { return size_; }
  // Reads the `n` bytes held from `at` on into `out`; returns 0 or the errno.
  int read(uint64_t at, uint8_t* out, uint64_t n) const;
  // Writes `n` bytes over the ones held from `at` on; returns 0 or the errno.
  int write_at(uint64_t at, const uint8_t* data, uint64_t n);
  // Writes the bytes held to `fd`; returns 0 or the errno.
  int copy_to(int fd) const;
  // The bytes held, mapped for reading; empty when they cannot be. Nothing
  // may be appended or written once they are mapped.
  std::string_view map();
  // The mapped pages wholly before `at` may leave memory: looked at again,
  // they are read back from the file.
  void forget_before(uint64_t at);

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  char* map_ = nullptr;
  uint64_t forgotten_ = 0;  // mapped bytes let go so far
};

// Writes all of `data` to an open descriptor; returns 0 or the errno.
int write_all(int fd, std::string_view data);

}  // namespace common::spool
