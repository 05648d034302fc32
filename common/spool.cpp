#include "common/spool.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace common::spool {

int write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

Spool::~Spool() {
  if (map_) ::munmap(map_, size_);
  if (fd_ >= 0) ::close(fd_);
}

Spool::Spool(Spool&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(std::exchange(other.size_, 0)),
      map_(std::exchange(other.map_, nullptr)),
      forgotten_(std::exchange(other.forgotten_, 0)) {}

Spool& Spool::operator=(Spool&& other) noexcept {
  if (this != &other) {
    this->~Spool();
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
    map_ = std::exchange(other.map_, nullptr);
    forgotten_ = std::exchange(other.forgotten_, 0);
  }
  return *this;
}

std::string_view Spool::map() {
  if (map_) return {map_, size_};
  if (fd_ < 0 || size_ == 0 || size_ > SIZE_MAX) return {};
  void* p = ::mmap(nullptr, static_cast<size_t>(size_), PROT_READ, MAP_PRIVATE, fd_, 0);
  if (p == MAP_FAILED) return {};
  map_ = static_cast<char*>(p);
  return {map_, size_};
}

void Spool::forget_before(uint64_t at) {
  if (!map_) return;
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  at = std::min(at, size_) / page * page;
  if (at <= forgotten_) return;
  // Nothing was written through the mapping, so the pages come back from
  // the file unchanged.
  ::madvise(map_ + forgotten_, static_cast<size_t>(at - forgotten_), MADV_DONTNEED);
  forgotten_ = at;
}

int Spool::append(std::string_view data) {
  if (fd_ < 0) {
    const char* dir = std::getenv("TMPDIR");
    const std::string folder = dir && *dir ? dir : "/tmp";
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      // A file system without unnamed files: a named one, unlinked at once.
      std::string pattern = folder + "/vorn-XXXXXX";
      fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
      if (fd_ < 0) return errno;
      ::unlink(pattern.c_str());
    }
  }
  // Past a failed write the file may hold stray bytes: write at the count.
  if (::lseek(fd_, static_cast<off_t>(size_), SEEK_SET) < 0) return errno;
  // In steps: a megabyte written at once could be mapped in whole and stay
  // resident beside the part being read.
  for (size_t at = 0; at < data.size(); at += kStep)
    if (int e = write_all(fd_, data.substr(at, kStep))) return e;
  size_ += data.size();
  return 0;
}

namespace {

// `n` bytes at offset `at` through `io` (pread or pwrite), piece by piece
// until all are done; 0 or the errno.
template <typename Byte, typename Io>
int positioned(Io io, int fd, uint64_t at, Byte* bytes, uint64_t n) {
  while (n != 0) {
    const ssize_t done = io(fd, bytes, static_cast<size_t>(std::min<uint64_t>(n, uint64_t{1} << 30)),
                            static_cast<off_t>(at));
    if (done < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (done == 0) return EIO;
    bytes += done;
    at += static_cast<uint64_t>(done);
    n -= static_cast<uint64_t>(done);
  }
  return 0;
}

}  // namespace

int Spool::read(uint64_t at, uint8_t* out, uint64_t n) const {
  if (at > size_ || n > size_ - at) return EINVAL;
  return positioned(::pread, fd_, at, out, n);
}

int Spool::write_at(uint64_t at, const uint8_t* data, uint64_t n) {
  if (at > size_ || n > size_ - at) return EINVAL;
  return positioned(::pwrite, fd_, at, data, n);
}

int Spool::copy_to(int fd) const {
  constexpr size_t kChunk = size_t{1} << 20;
  if (size_ == 0) return 0;
  std::unique_ptr<char[]> buf(new char[kChunk]);  // no zeros written
  for (uint64_t at = 0; at < size_;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, size_ - at));
    if (int e = read(at, reinterpret_cast<uint8_t*>(buf.get()), want)) return e;
    if (int e = write_all(fd, std::string_view(buf.get(), want))) return e;
    at += want;
  }
  return 0;
}

}  // namespace common::spool
