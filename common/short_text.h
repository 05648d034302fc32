// A short text held inline: up to 15 bytes in place, else on the heap; 16
// bytes where a std::string takes 32. For the many small names of the trees
// (block labels, identifiers), which would otherwise set the size of every
// node that can hold one. Reads as a std::string_view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace common {

class ShortText {
 public:
  ShortText() { set_inline_size(0); }
  ShortText(std::string_view s) { assign(s); }
  ShortText(const std::string& s) { assign(s); }
  ShortText(const char* s) { assign(s); }
  ShortText(const ShortText& o) { assign(o.view()); }
  ShortText(ShortText&& o) noexcept {
    std::memcpy(bytes_, o.bytes_, sizeof bytes_);
    o.set_inline_size(0);
  }
  ShortText& operator=(const ShortText& o) {
    if (this != &o) {
      ShortText copy(o);
      swap(copy);
    }
    return *this;
  }
  ShortText& operator=(ShortText&& o) noexcept {
    swap(o);
    return *this;
  }
  ~ShortText() {
    if (on_heap()) delete[] heap_data();
  }

  const char* data() const { return on_heap() ? heap_data() : bytes_; }
  std::size_t size() const {
    if (!on_heap()) return static_cast<unsigned char>(bytes_[kTagByte]);
    uint32_t n;
    std::memcpy(&n, bytes_ + 8, 4);
    return n;
  }
  bool empty() const { return size() == 0; }
  std::string_view view() const { return {data(), size()}; }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }

  friend bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }
  friend bool operator==(const ShortText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const ShortText& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const ShortText& a, const char* b) { return a.view() == b; }

 private:
  // The last byte: the inline text's size (0 to 15), or kHeap.
  static constexpr std::size_t kTagByte = 15;
  static constexpr unsigned char kHeap = 0xff;

  bool on_heap() const { return static_cast<unsigned char>(bytes_[kTagByte]) == kHeap; }
  char* heap_data() const {
    char* p;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  void set_inline_size(std::size_t n) { bytes_[kTagByte] = static_cast<char>(n); }
  void assign(std::string_view s) {
    if (s.size() < kTagByte + 1) {
      std::memcpy(bytes_, s.data(), s.size());
      set_inline_size(s.size());
      return;
    }
    char* p = new char[s.size()];
    std::memcpy(p, s.data(), s.size());
    const uint32_t n = static_cast<uint32_t>(s.size());
    std::memcpy(bytes_, &p, sizeof p);
    std::memcpy(bytes_ + 8, &n, 4);
    bytes_[kTagByte] = static_cast<char>(kHeap);
  }
  void swap(ShortText& o) noexcept {
    char t[sizeof bytes_];
    std::memcpy(t, bytes_, sizeof t);
    std::memcpy(bytes_, o.bytes_, sizeof t);
    std::memcpy(o.bytes_, t, sizeof t);
  }

  alignas(8) char bytes_[16];
};

static_assert(sizeof(ShortText) == 16);

}  // namespace common
