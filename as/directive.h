// The directives of the GNU assembly dialects: sections, symbols,
// alignment, data, strings and fill. One reader and one record serve the
// three targets; a target names its spellings and how it reads an address.
// Placing a directive in the run is `stream::Core::directive`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace as::directive {

// Data1..Data8: an integer of that many bytes (Data8 may be a symbol's
// address). Balign counts bytes, Align a power of two.
enum class Kind : uint8_t { Text, Data, Bss, Section, Global, Balign, Align, String, Data1, Data2, Data4, Data8, Zero };

// `Name` = std::string_view points into the line (a decoded string into the
// reader's scratch); `Name` = std::string owns it.
template <typename Name>
struct BasicDirective {
  using Kind = directive::Kind;
  Kind kind = Kind::Text;
  Name text{};         // Section and Global: the argument; String: the bytes; Data8: a symbol (may be empty)
  int64_t value = 0;   // Data1..Data8: the value; with a symbol, its addend
  uint64_t count = 0;  // Balign, Align, Zero
  bool operator==(const BasicDirective&) const = default;
};
using Directive = BasicDirective<std::string_view>;
using Owned = BasicDirective<std::string>;
Owned owned(const Directive& d);

// A spelling of at most 7 bytes as one number: its bytes and its length.
constexpr uint64_t spelling_key(std::string_view name) {
  uint64_t k = static_cast<uint64_t>(name.size()) << 56;
  for (size_t i = 0; i < name.size() && i < 7; ++i) k |= static_cast<uint64_t>(static_cast<uint8_t>(name[i])) << (8 * i);
  return k;
}

// A directive's spelling, without its dot (at most 7 bytes), and what it
// means. A table lists the spellings written most first.
struct Spelling {
  constexpr Spelling(std::string_view name, Kind kind) : key(spelling_key(name)), kind(kind) {}
  uint64_t key;
  Kind kind;
};

using Status = common::Result<void, std::string>;

// How a target spells its directives.
struct Dialect {
  const Spelling* spellings;
  size_t count;
  // Reads `arg`, the trimmed argument of a Data8, as "symbol", "symbol+n"
  // or "symbol-n" into `d.text` and `d.value`. Sets `read` false, doing
  // nothing, when `arg` is no address (an integer is read instead).
  Status (*address)(std::string_view arg, Directive& d, bool& read);
};

// The GNU address form "name", "name+n", "name-n" (n an integer): a name of
// letters, digits, '_', '.' and '@' that starts with a letter, '_' or '.';
// anything else after it is "invalid .{what} value: '{arg}'".
Status read_gnu_address(std::string_view arg, const char* what, Directive& d, bool& read);

// `line` is a trimmed line starting with '.'. A decoded string goes to
// `scratch`, which must outlive the use of `out`.
Status parse(std::string_view line, const Dialect& dialect, Directive& out, std::string& scratch);

}  // namespace as::directive
