// The one writer of assembly text: fixed line layout and string escaping,
// shared by every back end. `asm` is a C++ keyword, hence `asm_`.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace codegen::asm_ {

// Escapes a string literal's text for a ".string" directive: the five
// two-character escapes, printable ASCII as is, every other byte of the
// UTF-8 text as a three-digit octal escape.
std::string escape_string_for_asm(std::string_view text);

// A short operand text ("-24(%rbp)", "$5", ".LC3(%rip)") built in place,
// so that formatting one operand never touches the heap. Pieces that would
// not fit are cut off; callers only join a number with fixed short names.
class ShortText {
 public:
  ShortText() = default;
  ShortText& add(std::string_view s) {
    std::size_t n = s.size() < kCap - len_ ? s.size() : kCap - len_;
    s.copy(buf_ + len_, n);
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
  void directive(std::string_view name);                                  // "\t.{name}\n"
  void directive_with_arg(std::string_view name, std::string_view arg);   // "\t.{name}\t{arg}\n"
  void label(std::string_view name);                                      // "{name}:\n"
  void global_label(std::string_view name);                               // "\t.globl\t{name}\n{name}:\n"
  void inst(std::string_view mn);
  void inst1(std::string_view mn, std::string_view a);
  void inst2(std::string_view mn, std::string_view a, std::string_view b);
  void inst3(std::string_view mn, std::string_view a, std::string_view b, std::string_view c);
  void inst4(std::string_view mn, std::string_view a, std::string_view b, std::string_view c, std::string_view d);
  // "\tmn\ta, b, ..." for any number of operands.
  void inst_operands(std::string_view mn, std::initializer_list<std::string_view> operands);
  void comment(std::string_view text);  // "\t# {text}\n"
  void newline();
  void raw(std::string_view text);      // "{text}\n"
  void string_literal(std::string_view label, std::string_view text);

  const std::string& text() const { return out_; }
  // Hands the finished text to the caller; the printer is empty afterwards.
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

}  // namespace codegen::asm_
