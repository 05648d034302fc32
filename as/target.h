// The assemblers, one row per target: its name, the prefix of its failure
// message and the stream that turns its text, handed over in pieces, into
// an ELF object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "as/aarch64/assemble.h"
#include "as/riscv64/assemble.h"
#include "as/x86_64/assemble.h"
#include "common/result.h"

namespace as::target {

using Object = stream::Object;

// Every stream has `feed`, `feed_front` and `finish` as `stream::Stream`
// describes them.
using Stream = std::variant<x86_64::assemble::Stream, aarch64::assemble::Stream, riscv64::assemble::Stream>;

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
