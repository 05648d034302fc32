// The assemblers, one row per target: its name, the prefix of its failure
// message and the stream that turns its text, handed over in pieces, into
// an ELF object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "as/x86_64/assemble.h"
#include "common/result.h"

namespace as::target {

using Object = common::Result<std::vector<uint8_t>, std::string>;
using Assemble = Object (*)(std::string_view text);

// A stream for an assembler that takes the whole text at once: the pieces
// are kept in the order of the logical text and assembled by `finish`.
class WholeText {
 public:
  explicit WholeText(Assemble assemble) : assemble_(assemble) {}
  void feed(std::string_view text) { back_ += text; }
  void feed_front(std::string_view text) { fronts_.emplace_back(text); }
  Object finish();

 private:
  Assemble assemble_;
  std::string back_;
  std::vector<std::string> fronts_;  // each stands before the ones given earlier
};

// Every stream has `feed`, `feed_front` and `finish` as `x86_64::assemble::Stream`
// describes them.
using Stream = std::variant<x86_64::assemble::Stream, WholeText>;

struct Target {
  std::string_view name;            // as `codegen::name_of` gives it
  std::string_view failure_prefix;  // put before the assembler's message
  Stream (*create)();
};

// The row of the target of that name, or null.
const Target* find(std::string_view name);

inline void feed(Stream& s, std::string_view text) {
  std::visit([&](auto& st) { st.feed(text); }, s);
}
inline void feed_front(Stream& s, std::string_view text) {
  std::visit([&](auto& st) { st.feed_front(text); }, s);
}
inline Object finish(Stream& s) {
  return std::visit([](auto& st) { return st.finish(); }, s);
}

}  // namespace as::target
