// The one writer of assembly text: fixed line layout and string escaping,
// shared by every back end. `asm` is a C++ keyword, hence `asm_`.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace codegen::asm_ {

// Copies `n` bytes; the pieces of a line are mostly a few bytes long, and
// two overlapping fixed-size copies cover them without a call.
inline void copy_short(char* to, const char* from, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0 && n < 4) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  } else if (n > 16) {
    std::memcpy(to, from, n);
  }
}

// Escapes a string literal's text for a ".string" directive: the five
// two-character escapes, printable ASCII as is, every other byte of the
// UTF-8 text as a three-digit octal escape.
std::string escape_string_for_asm(std::string_view text);

// One short piece of a line (a mnemonic, a register, a frame slot) in a
// fixed cell of 24 bytes: a line copies the whole cell with
// fixed-size moves and then counts only the piece's own bytes, so writing it
// takes no branch on its length.
struct Piece {
  static constexpr std::size_t kCap = 23;
  char text[kCap] = {};
  uint8_t size = 0;

  constexpr Piece() = default;
  template <std::size_t N>
  consteval Piece(const char (&s)[N]) {
    static_assert(N >= 1 && N - 1 <= kCap, "a piece holds at most 23 bytes");
    for (std::size_t i = 0; i + 1 < N; ++i) text[i] = s[i];
    size = static_cast<uint8_t>(N - 1);
  }
  // The first `kCap` bytes of `s`; callers pass texts that fit.
  static Piece of(std::string_view s) {
    Piece p;
    p.size = static_cast<uint8_t>(s.copy(p.text, kCap));
    return p;
  }
  std::string_view view() const { return {text, size}; }
  bool operator==(const Piece& o) const { return view() == o.view(); }
};
static_assert(sizeof(Piece) == 24);

// `A` when `c` holds, else `B`: a choice between two literal pieces, both
// kept in read-only data so that the chosen one is copied from there.
template <Piece A, Piece B>
const Piece& pick(bool c) {
  static constexpr Piece kChoice[2] = {B, A};
  return kChoice[c];
}

// An immediate, formatted straight into its line after the dialect's
// marker (none when `marker` is 0).
struct Imm {
  int64_t value = 0;
  char marker = 0;
};

// A short operand text (a number joined with fixed names) built in place,
// so that formatting one operand never touches the heap. Pieces that would
// not fit are cut off; callers only join a number with fixed short names.
class ShortText {
 public:
  ShortText() = default;
  ShortText& add(std::string_view s) {
    std::size_t n = s.size() < kCap - len_ ? s.size() : kCap - len_;
    copy_short(buf_ + len_, s.data(), n);
    len_ += n;
    return *this;
  }
  ShortText& add(int64_t v) {
    auto r = std::to_chars(buf_ + len_, buf_ + kCap, v);
    if (r.ec == std::errc()) len_ = static_cast<std::size_t>(r.ptr - buf_);
    return *this;
  }
  ShortText& add(uint64_t v) {
    auto r = std::to_chars(buf_ + len_, buf_ + kCap, v);
    if (r.ec == std::errc()) len_ = static_cast<std::size_t>(r.ptr - buf_);
    return *this;
  }
  // Empty again, for reuse; the buffer keeps its (initialized) bytes.
  ShortText& clear() {
    len_ = 0;
    return *this;
  }
  std::string_view view() const { return {buf_, len_}; }
  operator std::string_view() const { return view(); }

 private:
  static constexpr std::size_t kCap = 56;
  char buf_[kCap] = {};
  std::size_t len_ = 0;
};

class AsmPrinter {
 public:
  // Room for `bytes` of text, so that a large module's text is not copied
  // again and again while it grows.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }
  // Once the text passes `limit` bytes, its whole lines go to `sink` as it
  // grows, so that a very large function is never held whole. An empty sink
  // keeps every byte until `take`.
  void spill_to(std::function<void(std::string)> sink, std::size_t limit) {
    sink_ = std::move(sink);
    spill_at_ = limit;
  }
  // "\t.{name}\n"
  void directive(std::string_view name) { put(kTabDot, name, kNewline); }
  // "{name}:\n"
  void label(std::string_view name) { put(name, kColonNewline); }
  // "\t.globl\t{name}\n{name}:\n"
  void global_label(std::string_view name) { put(std::string_view("\t.globl\t"), name, kNewline, name, kColonNewline); }
  void inst(std::string_view mn) { put(kTab, mn, kNewline); }
  void inst1(std::string_view mn, std::string_view a) { put(kTab, mn, kTab, a, kNewline); }
  void inst2(std::string_view mn, std::string_view a, std::string_view b) {
    put(kTab, mn, kTab, a, kComma, b, kNewline);
  }
  // `label` and `inst1` with the name given in two parts (a prefix and the
  // rest), written as one name.
  void label_joined(std::string_view prefix, std::string_view name) {
    char* q = room_upto(prefix.size() + name.size() + 2);
    char* p = q;
    q = write_part(q, prefix);
    q = write_part(q, name);
    q = write_part(q, ":\n");
    len_ += static_cast<std::size_t>(q - p);
  }
  template <typename M>
  void inst1_joined(const M& mn, std::string_view prefix, std::string_view name) {
    char* q = room_upto(part_bound(mn) + prefix.size() + name.size() + 3);
    char* p = q;
    q = write_part(q, "\t");
    q = write_part(q, mn);
    q = write_part(q, "\t");
    q = write_part(q, prefix);
    q = write_part(q, name);
    q = write_part(q, "\n");
    len_ += static_cast<std::size_t>(q - p);
  }
  // `inst`, `inst1` and `inst2` for lines made of parts: a string literal,
  // written with a copy of its known length, a Piece, an Imm or any text.
  template <typename M>
  void inst_pieces(const M& mn) {
    line("\t", mn, "\n");
  }
  template <typename M, typename A>
  void inst1_pieces(const M& mn, const A& a) {
    line("\t", mn, "\t", a, "\n");
  }
  template <typename M, typename A, typename B>
  void inst2_pieces(const M& mn, const A& a, const B& b) {
    line("\t", mn, "\t", a, ", ", b, "\n");
  }
  void inst3(std::string_view mn, std::string_view a, std::string_view b, std::string_view c);
  void inst4(std::string_view mn, std::string_view a, std::string_view b, std::string_view c, std::string_view d);
  // "\tmn\ta, b, ..." for any number of operands.
  void inst_operands(std::string_view mn, std::initializer_list<std::string_view> operands);
  // "\t# {text}\n"
  void comment(std::string_view text) { put(std::string_view("\t# "), text, kNewline); }
  void newline() { put(kNewline); }
  void string_literal(std::string_view label, std::string_view text);

  std::string_view text() const { return {out_.data(), len_}; }
  // Empties the text but keeps its room, for a caller that hands the text
  // on piece by piece.
  void clear() { len_ = 0; }
  // Hands the finished text to the caller; the printer is empty afterwards.
  std::string take() {
    out_.resize(len_);
    std::string r = std::move(out_);
    out_.clear();
    len_ = 0;
    return r;
  }

 private:
  static constexpr std::string_view kTab = "\t";
  static constexpr std::string_view kTabDot = "\t.";
  static constexpr std::string_view kComma = ", ";
  static constexpr std::string_view kNewline = "\n";
  static constexpr std::string_view kColonNewline = ":\n";

  // Appends the pieces with one check for room: a line is written in place,
  // piece by piece, instead of growing the string once per piece.
  template <typename... View>
  void put(View... v) {
    char* p = room((std::size_t{0} + ... + v.size()));
    ((copy_short(p, v.data(), v.size()), p += v.size()), ...);
  }
  // `n` bytes at the end of the text, to be written by the caller.
  char* room(std::size_t n) {
    if (out_.size() - len_ < n) grow(n);
    char* p = out_.data() + len_;
    len_ += n;
    return p;
  }
  // At least `n` bytes of room at the end of the text, not yet counted in
  // it: the caller writes up to `n` bytes and then counts what it used.
  char* room_upto(std::size_t n) {
    if (out_.size() - len_ < n) grow(n);
    return out_.data() + len_;
  }
  // Room a line part may take: a literal's own length, a Piece's whole cell,
  // an immediate's longest text.
  template <typename T>
  static constexpr std::size_t part_bound([[maybe_unused]] const T& part) {
    if constexpr (std::is_same_v<T, Piece>) {
      return sizeof(Piece);
    } else if constexpr (std::is_same_v<T, Imm>) {
      return 21;  // the marker and at most 20 characters of a signed 64-bit value
    } else if constexpr (std::is_same_v<T, std::string_view>) {
      return part.size();
    } else {
      static_assert(std::extent_v<T> > 0, "a line part is a Piece, an Imm, a string_view or a string literal");
      return std::extent_v<T> - 1;
    }
  }
  // The whole cell, then the position just past the piece's own bytes.
  static char* write_part(char* to, const Piece& piece) {
    std::memcpy(to, &piece, sizeof(Piece));
    return to + piece.size;
  }
  static char* write_part(char* to, const Imm& imm) {
    *to = imm.marker;
    return std::to_chars(to + (imm.marker != 0), to + 21, imm.value).ptr;
  }
  template <std::size_t N>
  static char* write_part(char* to, const char (&s)[N]) {
    std::memcpy(to, s, N - 1);
    return to + (N - 1);
  }
  static char* write_part(char* to, std::string_view s) {
    copy_short(to, s.data(), s.size());
    return to + s.size();
  }
  // One line of parts, with one check for room.
  template <typename... Part>
  void line(const Part&... parts) {
    char* q = room_upto((std::size_t{0} + ... + part_bound(parts)));
    char* p = q;
    ((q = write_part(q, parts)), ...);
    len_ += static_cast<std::size_t>(q - p);
  }
  void grow(std::size_t n);
  void spill();

  std::function<void(std::string)> sink_;
  std::size_t spill_at_ = 0;
  // The first `len_` bytes are the text; the rest, up to `out_.size()`, is
  // room already made for the next lines (initialized, its bytes unused).
  std::string out_;
  std::size_t len_ = 0;
};

}  // namespace codegen::asm_
